/*
 * Speaks the publishing side of MQTT 3.1.1 over a non-blocking TCP socket, with TLS on top when
 * the address asks for it. connect() starts a chain driven by the event loop: name lookup, one
 * address after another, the TLS handshake, CONNECT and its answer. Once connected, the notifiers
 * are off and the owner must call service() to read and flush() to write; publish() only adds to
 * out_. A failure on the way up ends in fail(), a later one in drop(), and both report from the
 * event loop.
 */
#include "network/MqttLink.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QHostAddress>
#include <QHostInfo>
#include <QSocketNotifier>
#include <QUrl>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

// The TLS side of a connection (OpenSSL), kept out of the header.
struct MqttTls {
    SSL_CTX* ctx = nullptr;
    SSL* ssl = nullptr;
    // SSL_set_fd() leaves the descriptor with its caller, so freeing the session does not close
    // the socket; closeSocket() does that afterwards.
    ~MqttTls() {
        if (ssl) SSL_free(ssl);
        if (ctx) SSL_CTX_free(ctx);
    }
};

namespace {
// MQTT 3.1.1 control packets (the type in the high four bits).
constexpr unsigned char kConnect = 0x10, kConnack = 0x20, kPublish = 0x30, kPuback = 0x40, kPingreq = 0xC0,
                        kPingresp = 0xD0, kDisconnect = 0xE0;

// MQTT's length field: seven bits a byte, lowest first, the high bit set while more follow. 300 is
// 2 * 128 + 44, so it becomes 0xAC 0x02; zero still takes one byte.
void appendLength(QByteArray& out, std::size_t n) {
    do {
        auto b = static_cast<unsigned char>(n % 128);
        n /= 128;
        if (n > 0) b |= 0x80;
        out.append(char(b));
    } while (n > 0);
}

void appendU16(QByteArray& out, std::size_t v) {
    out.append(char((v >> 8) & 0xFF));
    out.append(char(v & 0xFF));
}

// The length prefix has 16 bits, so s may be at most 65535 bytes long.
void appendString(QByteArray& out, QByteArrayView s) {
    appendU16(out, std::size_t(s.size()));
    out.append(s);
}

// The length of the packet starting at `at` (header included), 0 when it
// has not all arrived yet, -1 when its length field is not MQTT.
qsizetype packetLength(const QByteArray& in, qsizetype at, qsizetype& bodyAt) {
    std::size_t len = 0;
    std::size_t mult = 1;
    // At most four length bytes are read. For 0x40 0x02 and two more bytes, len is 2, bodyAt is at
    // + 2 and the total is 4; with only three of those bytes received the result is 0, and the
    // caller tries again later.
    for (qsizetype i = at + 1; i < in.size() && i < at + 5; ++i) {
        const auto b = static_cast<unsigned char>(in[i]);
        len += (b & 0x7F) * mult;
        mult *= 128;
        if ((b & 0x80) == 0) {
            bodyAt = i + 1;
            const qsizetype total = bodyAt - at + qsizetype(len);
            return in.size() - at >= total ? total : 0;
        }
    }
    // No length byte ended the field. With five bytes present all four had the continuation bit
    // set, which MQTT forbids; with fewer, the rest may still come.
    return in.size() - at >= 5 ? -1 : 0;
}

QString errnoText(int e) { return QString::fromLocal8Bit(std::strerror(e)); }

// What the broker's refusal code (CONNACK) means for the operator.
QString refusal(int code) {
    switch (code) {
    case 1: return QStringLiteral("refused: the broker does not speak this protocol version");
    case 2: return QStringLiteral("refused: the client name was rejected");
    case 3: return QStringLiteral("refused: the broker is unavailable");
    case 4: return QStringLiteral("refused: bad user name or password");
    case 5: return QStringLiteral("refused: not authorized (wrong user name or password?)");
    default: return QStringLiteral("refused by the broker (code %1)").arg(code);
    }
}
}  // namespace

MqttLink::MqttLink(Config config, QObject* parent) : QObject(parent), config_(std::move(config)) {
    // A write into a connection the broker has closed must be an error
    // returned, not a signal that ends the program; OpenSSL writes with
    // plain write(2), so the signal is ignored for the whole process, as
    // network programs do.
    static std::once_flag pipe;
    std::call_once(pipe, [] { std::signal(SIGPIPE, SIG_IGN); });

    // A bad address does not throw: it leaves its reason in error_, and connect() then returns
    // false without calling anything back.
    const QUrl url(config_.broker.trimmed());
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("ssl") || scheme == QLatin1String("mqtts") || scheme == QLatin1String("tls")) {
        tls_ = true;
    } else if (scheme != QLatin1String("tcp") && scheme != QLatin1String("mqtt")) {
        error_ =
            QStringLiteral("cannot use the broker address %1: it must start with tcp:// or ssl://").arg(config_.broker);
        return;
    }
    host_ = url.host();
    if (!url.isValid() || host_.isEmpty()) {
        error_ = QStringLiteral("cannot use the broker address %1: no host name in it").arg(config_.broker);
        return;
    }
    // A port in the address wins; without one, the usual MQTT ports apply, 8883 for TLS and 1883
    // for plain TCP.
    port_ = quint16(url.port(tls_ ? 8883 : 1883));
    connectTimer_.setSingleShot(true);
    QObject::connect(&connectTimer_, &QTimer::timeout, this, [this] {
        fail(-1,
             QStringLiteral("no answer from %1:%2 within %3 s").arg(host_).arg(port_).arg(config_.connectTimeoutSec));
    });
}

MqttLink::~MqttLink() {
    if (lookupId_ >= 0) QHostInfo::abortHostLookup(lookupId_);
    closeSocket();
}

bool MqttLink::connect(ConnectDone done) {
    // A link serves one attempt: nothing here sets the state back to Idle, so a second call
    // returns false.
    if (!error_.isEmpty() || state_ != State::Idle) return false;
    done_ = std::move(done);
    state_ = State::Resolving;
    // One limit for the whole way from the lookup to the broker's answer, not for each step, so
    // several dead addresses share it.
    connectTimer_.start(config_.connectTimeoutSec * 1000);
    // An address needs no lookup (QHostInfo would look up its name).
    if (const QHostAddress literal(host_); !literal.isNull()) {
        QHostInfo info;
        info.setAddresses({literal});
        // Queued, so that resolved() runs from the event loop, after connect() has returned.
        QMetaObject::invokeMethod(
            this, [this, info] { resolved(info); }, Qt::QueuedConnection);
        return true;
    }
    lookupId_ = QHostInfo::lookupHost(host_, this, [this](const QHostInfo& info) { resolved(info); });
    return true;
}

void MqttLink::resolved(const QHostInfo& info) {
    lookupId_ = -1;
    // The timer or disconnect() may have closed the link while the lookup ran; its result is then
    // of no use.
    if (state_ != State::Resolving) return;
    if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
        fail(-1, QStringLiteral("cannot find the broker's host %1: %2").arg(host_, info.errorString()));
        return;
    }
    // Each address is kept as the raw bytes of its sockaddr, so that IPv4 and IPv6 share one list
    // and the array's size is the length ::connect() needs. toIPv4Address() gives host byte order,
    // hence the htonl().
    for (const QHostAddress& a : info.addresses()) {
        QByteArray sa;
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            sockaddr_in in{};
            in.sin_family = AF_INET;
            in.sin_port = htons(port_);
            in.sin_addr.s_addr = htonl(a.toIPv4Address());
            sa = QByteArray(reinterpret_cast<const char*>(&in), sizeof in);
        } else if (a.protocol() == QAbstractSocket::IPv6Protocol) {
            sockaddr_in6 in6{};
            in6.sin6_family = AF_INET6;
            in6.sin6_port = htons(port_);
            const Q_IPV6ADDR v6 = a.toIPv6Address();
            std::memcpy(&in6.sin6_addr, &v6, sizeof in6.sin6_addr);
            in6.sin6_scope_id = a.scopeId().toUInt();
            sa = QByteArray(reinterpret_cast<const char*>(&in6), sizeof in6);
        }
        if (!sa.isEmpty()) addresses_.push_back(sa);
    }
    state_ = State::Connecting;
    tryNextAddress();
}

void MqttLink::tryNextAddress() {
    closeSocket();
    while (nextAddress_ < addresses_.size()) {
        // The index moves on before the attempt, so the next call, after a failure reported by
        // socketReady(), goes on with the following address.
        const QByteArray& sa = addresses_[nextAddress_++];
        const auto* addr = reinterpret_cast<const sockaddr*>(sa.constData());
        fd_ = ::socket(addr->sa_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd_ < 0) {
            lastConnectError_ = errnoText(errno);
            continue;
        }
        // Every write is already a whole batch: send it at once.
        const int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        readNote_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        writeNote_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Write);
        // The end of a non-blocking connect shows as the socket becoming writable, so only the
        // write notifier is on at first.
        readNote_->setEnabled(false);
        QObject::connect(readNote_.get(), &QSocketNotifier::activated, this, [this] { socketReady(); });
        QObject::connect(writeNote_.get(), &QSocketNotifier::activated, this, [this] { socketReady(); });
        if (::connect(fd_, addr, socklen_t(sa.size())) == 0) {
            writeNote_->setEnabled(false);
            startSession();
            return;
        }
        if (errno == EINPROGRESS) return;  // the write notifier says when it is done
        // Overwritten by each address that fails: the final message gives the reason for the last
        // one.
        lastConnectError_ = errnoText(errno);
        closeSocket();
    }
    fail(-1, QStringLiteral("cannot reach %1:%2: %3").arg(host_).arg(port_).arg(lastConnectError_));
}

void MqttLink::socketReady() {
    switch (state_) {
    case State::Connecting: {
        // Becoming writable says only that the attempt has ended; SO_ERROR says whether it
        // succeeded.
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &err, &len) != 0) err = errno;
        if (err != 0) {
            lastConnectError_ = errnoText(err);
            tryNextAddress();
            return;
        }
        // A connected socket is writable nearly all the time, and a notifier left on would fire
        // without pause. handshake() and sendConnect() turn it on again when there is something to
        // wait for.
        writeNote_->setEnabled(false);
        startSession();
        return;
    }
    case State::Handshake: handshake(); return;
    case State::WaitConnack: {
        QString why;
        // A CONNECT the socket did not take whole goes on here, and the write notifier stays on
        // only while bytes remain.
        if (unwritten() > 0 && !writeSome(why)) {
            fail(-1, why);
            return;
        }
        writeNote_->setEnabled(unwritten() > 0);
        readConnack();
        return;
    }
    default:
        if (readNote_) readNote_->setEnabled(false);
        if (writeNote_) writeNote_->setEnabled(false);
        return;
    }
}

void MqttLink::startSession() {
    if (tls_) {
        tlsState_ = std::make_unique<MqttTls>();
        SSL_CTX* ctx = tlsState_->ctx = SSL_CTX_new(TLS_client_method());
        if (!ctx) {
            fail(-1, tlsError(QStringLiteral("TLS cannot be set up")));
            return;
        }
        SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
        // With no callback of our own, OpenSSL's verdict stands: a certificate that fails the
        // check ends the handshake.
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        if (!config_.caFile.isEmpty()) {
            // A configured CA file takes the place of the system's certificates; it is not added
            // to them.
            if (SSL_CTX_load_verify_locations(ctx, config_.caFile.toLocal8Bit().constData(), nullptr) != 1) {
                fail(-1,
                     QStringLiteral("cannot use the CA file %1 (missing, unreadable or not PEM)").arg(config_.caFile));
                return;
            }
        } else {
            SSL_CTX_set_default_verify_paths(ctx);
        }
        SSL* ssl = tlsState_->ssl = SSL_new(ctx);
        // out_ can grow and move between a write that had to wait and its repetition, which
        // OpenSSL refuses without the moving-buffer mode. Partial writes let writeSome() advance
        // outPos_ by what has gone out so far.
        SSL_set_mode(ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        SSL_set_fd(ssl, fd_);
        // The certificate must name the host connected to.
        const QByteArray host = host_.toUtf8();
        // The server name extension carries host names only; an address is instead compared with
        // the IP entries in the certificate.
        if (QHostAddress(host_).isNull()) {
            SSL_set_tlsext_host_name(ssl, host.constData());
            SSL_set1_host(ssl, host.constData());
        } else {
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.constData());
        }
        SSL_set_connect_state(ssl);
        state_ = State::Handshake;
        handshake();
        return;
    }
    sendConnect();
}

void MqttLink::handshake() {
    // SSL_get_error() also looks at the thread's error queue, so an entry left by an earlier call
    // would be taken for a failure of this one. readSome() and writeSome() clear it for the same
    // reason.
    ERR_clear_error();
    const int r = SSL_connect(tlsState_->ssl);
    if (r != 1) {
        const int e = SSL_get_error(tlsState_->ssl, r);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
            // Only the direction TLS is waiting for is watched. The other could be ready all along
            // and would call handshake() again and again for nothing.
            readNote_->setEnabled(e == SSL_ERROR_WANT_READ);
            writeNote_->setEnabled(e == SSL_ERROR_WANT_WRITE);
            return;
        }
        // Asked first, because a rejected certificate explains more than the general handshake
        // error. Each text is made before fail() runs, since that frees the session.
        const long verify = SSL_get_verify_result(tlsState_->ssl);
        if (verify != X509_V_OK) {
            fail(-1, QStringLiteral("TLS: the broker's certificate is not accepted: %1")
                         .arg(QString::fromUtf8(X509_verify_cert_error_string(verify))));
        } else if (e == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) {
            fail(-1, QStringLiteral("TLS: the broker closed the connection during the handshake"));
        } else {
            fail(-1, tlsError(QStringLiteral("TLS handshake failed")));
        }
        return;
    }
    sendConnect();
}

void MqttLink::sendConnect() {
    // CONNECT: protocol level 4 (3.1.1), a clean session, the last will,
    // the user and password.
    const QByteArray id = config_.clientId.toUtf8();
    const QByteArray user = config_.user.toUtf8();
    const QByteArray password = config_.password.toUtf8();
    const bool will = !config_.willTopic.isEmpty();
    // 0x02 asks for a clean session. With a will, a user and a password the byte becomes 0x02 +
    // 0x2C + 0x80 + 0x40 = 0xEE.
    unsigned char flags = 0x02;
    if (will) flags |= 0x04 | 0x08 | 0x20;  // QoS 1, retained
    // A password goes only with a user name (3.1.1 allows no other way).
    if (!user.isEmpty()) flags |= 0x80;
    if (!user.isEmpty() && !password.isEmpty()) flags |= 0x40;
    QByteArray body;
    appendString(body, QByteArrayLiteral("MQTT"));
    body.append(char(4));
    body.append(char(flags));
    appendU16(body, std::size_t(config_.keepAliveSec));
    // The broker tells the fields apart by their order alone: client id, will topic, will message,
    // user, password. Those after the id may be present only when their flag bits are set.
    appendString(body, id);
    if (will) {
        appendString(body, config_.willTopic);
        appendString(body, config_.willPayload);
    }
    if (flags & 0x80) appendString(body, user);
    if (flags & 0x40) appendString(body, password);
    out_.append(char(kConnect));
    appendLength(out_, std::size_t(body.size()));
    out_.append(body);
    body.fill('\0');  // the password is not left lying in memory longer than needed
    state_ = State::WaitConnack;
    QString why;
    if (!writeSome(why)) {
        fail(-1, why);
        return;
    }
    readNote_->setEnabled(true);
    writeNote_->setEnabled(unwritten() > 0);
    // Bytes OpenSSL has already taken off the socket would not wake the read notifier, so one read
    // is tried at once.
    readConnack();
}

void MqttLink::readConnack() {
    char buf[256];
    bool closed = false;
    QString why;
    for (;;) {
        const long n = readSome(buf, sizeof buf, why);
        if (n < 0) closed = true;
        if (n <= 0) break;
        in_.append(buf, n);
    }
    // A broker that refuses answers and then closes: its answer counts.
    if (in_.size() < 4) {
        if (closed) fail(-1, why.isEmpty() ? QStringLiteral("the broker closed the connection before answering") : why);
        return;
    }
    // A CONNACK has four bytes: type, length 2, session flag, return code. 0x20 0x02 0x00 0x05
    // gives rc 5 and ends in fail() with the "not authorized" text.
    if (static_cast<unsigned char>(in_[0]) != kConnack || in_[1] != 2) {
        fail(-1, QStringLiteral("the broker's answer is not MQTT (is %1:%2 an MQTT port?)").arg(host_).arg(port_));
        return;
    }
    const int rc = static_cast<unsigned char>(in_[3]);
    // Only the answer itself is removed; whatever came behind it stays in in_ for service().
    in_.remove(0, 4);
    if (rc != 0) {
        fail(rc, refusal(rc));
        return;
    }
    out_.clear();
    outPos_ = 0;
    state_ = State::Connected;
    connectTimer_.stop();
    // From here on the owner's tick drives the socket.
    readNote_->setEnabled(false);
    writeNote_->setEnabled(false);
    // service() measures the silence on both sides with these clocks, so they start with the
    // connection.
    sinceRead_.start();
    sinceWrite_.start();
    deliverLater([this] {
        // A copy: the callback may destroy the link, and with it done_.
        if (ConnectDone done = done_) done(true, 0, QStringLiteral("connected"));
    });
}

bool MqttLink::publish(QByteArrayView topic, QByteArrayView payload, int qos, bool retained, std::uint16_t* id) {
    if (state_ != State::Connected) return false;
    // Must equal the bytes appended after the length field, or the broker loses its place in the
    // stream. A topic of 5 bytes and a payload of 10 at QoS 1 give 2 + 5 + 2 + 10 = 19.
    const std::size_t body = 2 + std::size_t(topic.size()) + (qos > 0 ? 2 : 0) + std::size_t(payload.size());
    // Any qos above zero is sent as QoS 1.
    out_.append(char(kPublish | (qos > 0 ? 0x02 : 0x00) | (retained ? 0x01 : 0x00)));
    appendLength(out_, body);
    appendString(out_, topic);
    if (qos > 0) {
        // MQTT does not allow packet id 0, so the counter skips it when it wraps round. At QoS 0
        // there is no id, and *id is left as it was.
        if (++nextId_ == 0) nextId_ = 1;
        appendU16(out_, nextId_);
        if (id) *id = nextId_;
    }
    out_.append(payload);
    return true;
}

void MqttLink::flush() {
    // Sends what the socket takes without waiting. The rest stays in out_ for a later call, since
    // no notifier is on any more to continue it.
    if (state_ != State::Connected || unwritten() == 0) return;
    QString why;
    if (!writeSome(why)) drop(why);
}

void MqttLink::service(std::vector<std::uint16_t>& acked) {
    if (state_ != State::Connected) return;
    char buf[16384];
    bool got = false;
    for (;;) {
        QString why;
        const long n = readSome(buf, sizeof buf, why);
        if (n < 0) {
            drop(why.isEmpty() ? QStringLiteral("the broker closed the connection") : why);
            return;
        }
        if (n == 0) break;
        in_.append(buf, n);
        got = true;
    }
    // Whatever arrived shows that the broker is alive, not just the answer to a ping.
    if (got) sinceRead_.restart();
    qsizetype at = 0;
    while (at < in_.size()) {
        qsizetype bodyAt = 0;
        const qsizetype len = packetLength(in_, at, bodyAt);
        // The rest of this packet is still on its way; its beginning stays in in_ until the next
        // call.
        if (len == 0) break;
        if (len < 0) {
            drop(QStringLiteral("the broker sent something that is not MQTT"));
            return;
        }
        const auto type = static_cast<unsigned char>(in_[at]) & 0xF0;
        // The length test keeps a PUBACK that is too short from being read past its end. The id
        // comes high byte first: 0x01 0x2C is 300.
        if (type == kPuback && bodyAt + 2 <= at + len) {
            acked.push_back(std::uint16_t((static_cast<unsigned char>(in_[bodyAt]) << 8) |
                                          static_cast<unsigned char>(in_[bodyAt + 1])));
        } else if (type == kPingresp) {
            pingOut_ = false;
        }
        // Nothing is subscribed, so nothing else is expected; anything else
        // is passed over whole.
        at += len;
    }
    // Removed in one go after the loop; doing it packet by packet would move the remaining bytes
    // each time.
    if (at > 0) in_.remove(0, at);

    // The broker drops a client it has heard nothing from for one and a
    // half keep-alive intervals: ping when the link has been quiet half of
    // one, and give the broker one interval to answer.
    const qint64 keepMs = qint64(config_.keepAliveSec) * 1000;
    // With keepAliveSec at 60, a ping goes out after 30 s without a write, and the link is dropped
    // once a ping is open and nothing has been read for more than 90 s. Zero turns both off.
    if (keepMs > 0) {
        if (pingOut_ && sinceRead_.elapsed() > keepMs + keepMs / 2) {
            drop(QStringLiteral("no answer from the broker for %1 s").arg(sinceRead_.elapsed() / 1000));
            return;
        }
        if (!pingOut_ && sinceWrite_.elapsed() >= keepMs / 2) {
            out_.append(char(kPingreq));
            out_.append(char(0));
            pingOut_ = true;
            sinceRead_.restart();  // the answer is awaited from now
            flush();
        }
    }
}

void MqttLink::waitForData(int ms) {
    if (state_ != State::Connected || fd_ < 0) return;
    // poll() cannot see bytes that are already decrypted inside OpenSSL, and would sleep with data
    // at hand.
    if (tlsState_ && SSL_pending(tlsState_->ssl) > 0) return;
    pollfd p{fd_, POLLIN, 0};
    ::poll(&p, 1, ms);
}

void MqttLink::disconnect(int timeoutMs) {
    if (state_ == State::Connected) {
        // A DISCONNECT makes the broker discard the last will; a connection that just breaks makes
        // it publish the will. It goes behind whatever is still in out_.
        out_.append(char(kDisconnect));
        out_.append(char(0));
        QElapsedTimer t;
        t.start();
        QString why;
        // Keeps writing until out_ is empty or the time is up. A timeout of 0 still gives one
        // attempt, and no waiting.
        while (unwritten() > 0 && writeSome(why)) {
            const qint64 left = timeoutMs - t.elapsed();
            if (unwritten() == 0 || left <= 0) break;
            pollfd p{fd_, POLLOUT, 0};
            ::poll(&p, 1, int(left));
        }
        // Sends TLS's closing message only; the broker's own is not waited for.
        if (tlsState_) SSL_shutdown(tlsState_->ssl);
    }
    closeSocket();
    connectTimer_.stop();
    state_ = State::Closed;
}

void MqttLink::fail(int code, const QString& text) {
    // The first failure closes the link, so a second one reports nothing. code is the broker's
    // refusal code, or -1 when there was no such answer.
    if (state_ == State::Closed || state_ == State::Connected) return;
    closeSocket();
    connectTimer_.stop();
    state_ = State::Closed;
    deliverLater([this, code, text] {
        if (ConnectDone done = done_) done(false, code, text);
    });
}

void MqttLink::drop(const QString& cause) {
    // The counterpart of fail() for a link that was up: the owner hears of it through lost_, not
    // done_, and once only.
    if (state_ != State::Connected) return;
    closeSocket();
    state_ = State::Closed;
    deliverLater([this, cause] {
        if (Lost lost = lost_) lost(cause);
    });
}

void MqttLink::closeSocket() {
    // The notifiers go first, as they must not watch a descriptor that is closed and whose number
    // the system may give out again. The TLS session goes while its socket is still open. Calling
    // this with no socket is harmless.
    readNote_.reset();
    writeNote_.reset();
    tlsState_.reset();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    in_.clear();
}

long MqttLink::readSome(char* to, long size, QString& why) {
    // The result is the number of bytes, 0 when nothing is there now, or -1 when the connection is
    // over. why stays empty for an ordinary close, and the callers then use their own words.
    if (tlsState_) {
        ERR_clear_error();
        const int n = SSL_read(tlsState_->ssl, to, int(size));
        if (n > 0) return n;
        const int e = SSL_get_error(tlsState_->ssl, n);
        if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return 0;
        // A TLS closing message, or an end of the stream with no error recorded, counts as an
        // ordinary close.
        if (e != SSL_ERROR_ZERO_RETURN && !(e == SSL_ERROR_SYSCALL && ERR_peek_error() == 0 && errno == 0))
            why = tlsError(QStringLiteral("TLS"));
        return -1;
    }
    for (;;) {
        const ssize_t n = ::recv(fd_, to, std::size_t(size), MSG_DONTWAIT);
        if (n > 0) return long(n);
        if (n == 0) return -1;  // the broker closed the connection
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        why = errnoText(errno);
        return -1;
    }
}

bool MqttLink::writeSome(QString& why) {
    bool wrote = false;
    // Stops when out_ is empty or the socket takes no more; both return true, so callers ask
    // unwritten() what is left. False means the connection is broken; closing it is left to the
    // caller.
    while (outPos_ < out_.size()) {
        const char* from = out_.constData() + outPos_;
        const qsizetype left = out_.size() - outPos_;
        if (tlsState_) {
            ERR_clear_error();
            // SSL_write() takes its length as an int, hence the cap.
            const int n = SSL_write(tlsState_->ssl, from, int(std::min<qsizetype>(left, 1 << 30)));
            if (n > 0) {
                outPos_ += n;
                wrote = true;
                continue;
            }
            const int e = SSL_get_error(tlsState_->ssl, n);
            // outPos_ has not moved, so the next call offers the same bytes again, as OpenSSL
            // requires after a write that had to wait.
            if (e == SSL_ERROR_WANT_WRITE || e == SSL_ERROR_WANT_READ) break;
            why = tlsError(QStringLiteral("TLS"));
            return false;
        }
        const ssize_t n = ::send(fd_, from, std::size_t(left), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n >= 0) {
            outPos_ += n;
            wrote = true;
            continue;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        why = errnoText(errno);
        return false;
    }
    // Only bytes that have left count for the keep-alive; a message still waiting in out_ does not
    // put off the ping.
    if (wrote) sinceWrite_.restart();
    if (outPos_ == out_.size()) {
        out_.resize(0);
        outPos_ = 0;
    } else if (outPos_ > 256 * 1024) {
        // Moving the rest to the front costs a copy, so it waits until more than 256 KiB have been
        // sent; until then outPos_ alone marks the place.
        out_.remove(0, outPos_);
        outPos_ = 0;
    }
    return true;
}

void MqttLink::deliverLater(std::function<void()> call) {
    // Queued even within the same thread, so the owner's callback does not run inside one of this
    // link's methods and may destroy the link. If the link goes first, Qt discards the call.
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

QString MqttLink::tlsError(const QString& what) const {
    const unsigned long e = ERR_get_error();
    // With nothing in OpenSSL's queue the reason is in errno; EPIPE stands in when that is 0 too,
    // so the message does not end in "Success".
    if (e == 0) return what + QStringLiteral(": ") + errnoText(errno ? errno : EPIPE);
    char text[256];
    ERR_error_string_n(e, text, sizeof text);
    return what + QStringLiteral(": ") + QString::fromUtf8(text);
}
