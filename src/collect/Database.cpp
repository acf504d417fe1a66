/*
 * Keeps one libpq connection and writes batches of readings, alarms and states through it. write()
 * calls open(), which connects and checks the schema where that is still to be done, and then
 * sends up to three INSERT statements between BEGIN and COMMIT. Rows travel by column: ArrayText
 * makes one array literal of each column, and unnest in the SQL turns the arrays back into rows. A
 * failed statement goes to failed(), which picks the Result and drops a broken connection or rolls
 * back an open transaction.
 */
#include "collect/Database.h"

#include <libpq-fe.h>

#include <QLoggingCategory>

#include "collect/Log.h"

namespace {
// One array literal from many values: {"a","b"} for texts, {1,2} for numbers.
class ArrayText {
public:
    void text(const QString& s) { quoted(s.toUtf8()); }
    // Quotes keep commas, braces and the word NULL inside a value plain text. Only a quote or a
    // backslash needs escaping: a"b becomes "a\"b".
    void quoted(const QByteArray& s) {
        sep();
        out_.append('"');
        for (const char c : s) {
            if (c == '"' || c == '\\') out_.append('\\');
            out_.append(c);
        }
        out_.append('"');
    }
    void number(long long v) {
        sep();
        out_.append(QByteArray::number(v));
    }
    void real(double v) {
        sep();
        out_.append(QByteArray::number(v, 'g', 17));
    }
    QByteArray done() { return out_.isEmpty() ? QByteArray("{}") : out_ + '}'; }

private:
    // An empty buffer means no value yet, so the first call writes the opening brace and later
    // ones a comma: 1 and 2 give {1,2 and done() adds the closing brace.
    void sep() { out_.append(out_.isEmpty() ? '{' : ','); }
    QByteArray out_;
};

// Runs inside createSchema()'s transaction, so the tables appear together or not at all. ON
// CONFLICT DO NOTHING below relies on the keys here; two alarms that differ only in level or ppm
// count as one.
const char* const schemaSql = R"SQL(
CREATE TABLE readings (
    station text NOT NULL,
    device text NOT NULL,
    seq bigint NOT NULL,
    time timestamptz NOT NULL,
    ppm double precision NOT NULL,
    raw integer NOT NULL,
    zcorr integer NOT NULL,
    level smallint NOT NULL,
    PRIMARY KEY (station, device, seq)
);
CREATE INDEX readings_time ON readings USING brin (time);
CREATE TABLE alarms (
    station text NOT NULL,
    device text NOT NULL,
    time timestamptz NOT NULL,
    kind text NOT NULL,
    level smallint NOT NULL,
    ppm double precision NOT NULL,
    text text NOT NULL,
    UNIQUE (station, device, time, kind, text)
);
CREATE TABLE station_state (
    station text NOT NULL,
    device text NOT NULL,
    state text NOT NULL,
    time timestamptz NOT NULL,
    PRIMARY KEY (station, device)
);
)SQL";

// unnest walks the arrays in step and fills shorter ones with NULL, so they need equal lengths and
// the order of the column list. The casts give the server the parameter types, since execParams()
// sends none.
const char* const insertReadings =
    "INSERT INTO readings (station, device, seq, time, ppm, raw, zcorr, level) "
    "SELECT * FROM unnest($1::text[], $2::text[], $3::bigint[], $4::timestamptz[], $5::float8[], $6::int[], "
    "$7::int[], $8::smallint[]) ON CONFLICT DO NOTHING";
const char* const insertAlarms =
    "INSERT INTO alarms (station, device, time, kind, level, ppm, text) "
    "SELECT * FROM unnest($1::text[], $2::text[], $3::timestamptz[], $4::text[], $5::smallint[], $6::float8[], "
    "$7::text[]) ON CONFLICT DO NOTHING";
// Times are not compared: the state written last wins, even if its time is older.
const char* const upsertStates =
    "INSERT INTO station_state (station, device, state, time) "
    "SELECT * FROM unnest($1::text[], $2::text[], $3::text[], $4::timestamptz[]) "
    "ON CONFLICT (station, device) DO UPDATE SET state = excluded.state, time = excluded.time";

// Errors that pass: the connection, a server shutting down or starting, no
// resources, a conflict with another transaction. The same rows go again.
bool passing(const char* sqlstate) {
    // Without an SQLSTATE the error came from libpq and not from the server, as when the
    // connection breaks.
    if (!sqlstate) return true;
    const QByteArray s(sqlstate);
    // 57P takes in 57P01 (shutdown) and 57P03 (still starting) but not 57014, a cancelled query. A
    // data error such as 22P02 matches nothing here and ends as Rejected.
    return s.startsWith("08") || s.startsWith("57P") || s.startsWith("53") || s == "40001" || s == "40P01" ||
           s.startsWith("58");
}
}  // namespace

Database::Database(QByteArray conninfo) : conninfo_(std::move(conninfo)) {}

Database::~Database() {
    if (conn_) PQfinish(conn_);
}

Database::Result Database::failed(PGresult* res) {
    // Takes over res, which may be null. state points into it, so passing() must run before
    // PQclear.
    const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    error_ = QString::fromUtf8(res ? PQresultErrorMessage(res) : PQerrorMessage(conn_)).trimmed();
    if (error_.isEmpty()) error_ = QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
    const bool lost = PQstatus(conn_) != CONNECTION_OK || passing(state);
    if (res) PQclear(res);
    // A null conn_ tells open() to connect again. schemaChecked_ keeps its value, so a schema
    // already checked is not checked again.
    if (PQstatus(conn_) != CONNECTION_OK) {
        PQfinish(conn_);
        conn_ = nullptr;
    } else if (PQtransactionStatus(conn_) != PQTRANS_IDLE) {
        // After an error inside a transaction the server refuses further statements until it is
        // rolled back.
        PQclear(PQexec(conn_, "ROLLBACK"));
    }
    return lost ? Result::Unavailable : Result::Rejected;
}

Database::Result Database::exec(const char* sql) {
    PGresult* res = PQexec(conn_, sql);
    const auto st = PQresultStatus(res);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) return failed(res);
    PQclear(res);
    return Result::Ok;
}

Database::Result Database::execParams(const char* sql, const std::vector<QByteArray>& params) {
    std::vector<const char*> values;
    values.reserve(params.size());
    // The pointers refer to buffers in params, which outlive the call. No lengths are passed: text
    // parameters end at the zero byte QByteArray keeps after its data.
    for (const QByteArray& p : params) values.push_back(p.constData());
    PGresult* res = PQexecParams(conn_, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
    if (PQresultStatus(res) != PGRES_COMMAND_OK) return failed(res);
    PQclear(res);
    return Result::Ok;
}

Database::Result Database::open() {
    if (conn_ && PQstatus(conn_) == CONNECTION_OK && schemaChecked_) return Result::Ok;
    if (!conn_) {
        conn_ = PQconnectdb(conninfo_.constData());
        // A failed attempt still yields a connection object, which holds the message, so the text
        // is copied before PQfinish.
        if (PQstatus(conn_) != CONNECTION_OK) {
            error_ = QString::fromUtf8(PQerrorMessage(conn_)).trimmed().replace(QLatin1Char('\n'), QLatin1Char(' '));
            PQfinish(conn_);
            conn_ = nullptr;
            return Result::Unavailable;
        }
        PQsetClientEncoding(conn_, "UTF8");
        // Notices (such as "relation already exists, skipping") are not the log's business.
        PQsetNoticeProcessor(
            conn_, [](void*, const char*) {}, nullptr);
    }
    if (!schemaChecked_) return createSchema();
    return Result::Ok;
}

Database::Result Database::createSchema() {
    // Two collectors starting at once: one creates, the other waits and finds it.
    if (auto r = exec("BEGIN"); r != Result::Ok) return r;
    // The lock ends with the transaction. It is taken before the version is read, so a collector
    // that had to wait sees what the first one committed.
    if (auto r = exec("SELECT pg_advisory_xact_lock(8161723)"); r != Result::Ok) return r;
    if (auto r = exec("CREATE TABLE IF NOT EXISTS nivaro_schema (version integer PRIMARY KEY, "
                      "created timestamptz NOT NULL DEFAULT now())");
        r != Result::Ok)
        return r;
    PGresult* res = PQexec(conn_, "SELECT max(version) FROM nivaro_schema");
    if (PQresultStatus(res) != PGRES_TUPLES_OK) return failed(res);
    // max() over an empty table gives one row with NULL; 0 then stands for tables not yet made.
    const int version = PQgetisnull(res, 0, 0) ? 0 : QByteArray(PQgetvalue(res, 0, 0)).toInt();
    PQclear(res);
    if (version > schemaVersion) {
        // Rolled back before error_ is set, because a failing ROLLBACK would overwrite the text.
        exec("ROLLBACK");
        schemaTooNew_ = true;
        error_ = QStringLiteral("the database holds schema version %1, newer than this collector's %2")
                     .arg(version)
                     .arg(schemaVersion);
        return Result::Rejected;
    }
    if (version == 0) {
        if (auto r = exec(schemaSql); r != Result::Ok) return r;
        if (auto r =
                execParams("INSERT INTO nivaro_schema (version) VALUES ($1::int)", {QByteArray::number(schemaVersion)});
            r != Result::Ok)
            return r;
        qCInfo(lcDb) << "created the tables (schema version" << schemaVersion << ")";
    }
    if (auto r = exec("COMMIT"); r != Result::Ok) return r;
    schemaChecked_ = true;
    return Result::Ok;
}

Database::Result Database::write(const std::vector<Reading>& readings, const std::vector<Alarm>& alarms,
                                 const std::vector<State>& states) {
    if (auto r = open(); r != Result::Ok) return r;
    if (auto r = exec("BEGIN"); r != Result::Ok) return r;
    if (!readings.empty()) {
        ArrayText st, dev, seq, time, ppm, raw, zc, lvl;
        for (const Reading& x : readings) {
            st.text(x.station);
            dev.text(x.device);
            seq.number(x.seq);
            time.quoted(x.time);
            ppm.real(x.ppm);
            raw.number(x.raw);
            zc.number(x.zcorr);
            lvl.number(x.level);
        }
        if (auto r = execParams(insertReadings, {st.done(), dev.done(), seq.done(), time.done(), ppm.done(), raw.done(),
                                                 zc.done(), lvl.done()});
            r != Result::Ok)
            return r;
    }
    if (!alarms.empty()) {
        ArrayText st, dev, time, kind, lvl, ppm, text;
        for (const Alarm& x : alarms) {
            st.text(x.station);
            dev.text(x.device);
            time.quoted(x.time);
            kind.text(x.kind);
            lvl.number(x.level);
            ppm.real(x.ppm);
            text.text(x.text);
        }
        if (auto r = execParams(insertAlarms,
                                {st.done(), dev.done(), time.done(), kind.done(), lvl.done(), ppm.done(), text.done()});
            r != Result::Ok)
            return r;
    }
    if (!states.empty()) {
        ArrayText st, dev, state, time;
        for (const State& x : states) {
            st.text(x.station);
            dev.text(x.device);
            state.text(x.state);
            time.quoted(x.time);
        }
        if (auto r = execParams(upsertStates, {st.done(), dev.done(), state.done(), time.done()}); r != Result::Ok)
            return r;
    }
    // If the connection breaks here, the rows may or may not be stored. Sending them again is
    // harmless: stored readings and alarms are skipped and states are set again.
    return exec("COMMIT");
}
