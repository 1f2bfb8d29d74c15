#pragma once
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QUrl>
#include <filesystem>
#include <memory>
#include <vector>

namespace brelo::test {

// A certificate and key for 127.0.0.1, made by openssl for this test run.
struct TestCertificate {
    QSslCertificate certificate;
    QSslKey key;
    bool valid() const { return !certificate.isNull() && !key.isNull(); }
    static TestCertificate make(const std::filesystem::path& folder);
    // Makes certificate trusted by every TLS connection of this process from now on.
    void trust() const;
};

// A web server on 127.0.0.1 that keeps what it was sent: HTTPS with a test certificate, or a
// plain TCP listener.
class TestWebServer : public QObject {
    Q_OBJECT
public:
    enum class Behaviour {
        Answer,      // answers every request with the given status and body
        Silent,      // completes TLS and reads the request, then never answers
        NoHandshake, // accepts the connection, then says nothing at all
        PlainTcp,    // a plain listener: counts connections only
    };
    struct Request {
        QByteArray head; // request line and headers
        QByteArray body;
    };
    TestWebServer(Behaviour behaviour, const TestCertificate* certificate = nullptr);
    ~TestWebServer() override;
    void answer(QByteArray status, QByteArray contentType, QByteArray body);
    bool listening() const;
    QUrl url(const QString& scheme = QStringLiteral("https")) const;

    int connections = 0;
    std::vector<Request> requests;

private:
    void accepted(QTcpSocket* socket);
    void read(QTcpSocket* socket);

    Behaviour m_behaviour;
    std::unique_ptr<QTcpServer> m_server;
    QByteArray m_status = "200 OK";
    QByteArray m_contentType = "text/plain; charset=utf-8";
    QByteArray m_body = "OK";
    QList<QPointer<QTcpSocket>> m_sockets;
};

} // namespace brelo::test
