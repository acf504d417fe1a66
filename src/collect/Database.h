#pragma once
#include <QByteArray>
#include <QString>
#include <vector>

#include "collect/Message.h"

struct pg_conn;

// The collector's side of PostgreSQL: the schema, and one transaction per
// batch of rows. Everything from the stations goes in as parameters, never as
// SQL text.
class Database {
public:
    // The schema this collector writes; recorded in nivaro_schema.
    static constexpr int schemaVersion = 1;

    explicit Database(QByteArray conninfo);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    enum class Result {
        Ok,
        Unavailable,  // the server cannot be reached or is going away: try the same rows again later
        Rejected,     // the server refused the rows themselves
    };

    // Connects when not connected and creates the schema when it is missing.
    Result open();
    // Writes one batch in one transaction; duplicates of stored readings and
    // alarms are left out, a station's state is the one that came last.
    Result write(const std::vector<Reading>& readings, const std::vector<Alarm>& alarms,
                 const std::vector<State>& states);
    // The server's last error, one line.
    QString lastError() const { return error_; }
    // A newer schema than this collector knows: not a passing failure.
    bool schemaTooNew() const { return schemaTooNew_; }

private:
    Result exec(const char* sql);
    Result execParams(const char* sql, const std::vector<QByteArray>& params);
    Result failed(struct pg_result* res);
    Result createSchema();

    QByteArray conninfo_;
    pg_conn* conn_ = nullptr;
    bool schemaChecked_ = false;
    bool schemaTooNew_ = false;
    QString error_;
};
