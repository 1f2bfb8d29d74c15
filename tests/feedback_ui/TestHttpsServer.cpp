#include "TestHttpsServer.h"

#include <QFile>
#include <QProcess>
#include <QSslConfiguration>

namespace brelo::test {

TestCertificate TestCertificate::make(const std::filesystem::path& folder) {
    const QString cert = QString::fromStdString((folder / "cert.pem").string());
    const QString key = QString::fromStdString((folder / "key.pem").string());
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
                  {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                   "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=127.0.0.1",
                   "-addext", "subjectAltName=IP:127.0.0.1"});
    TestCertificate made;
    // If openssl times out or fails, the certificate and key stay null, so valid() returns false.
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0)
        return made;
    QFile c(cert), k(key);
    if (!c.open(QIODevice::ReadOnly) || !k.open(QIODevice::ReadOnly))
        return made;
    made.certificate = QSslCertificate(c.readAll(), QSsl::Pem);
    made.key = QSslKey(k.readAll(), QSsl::Ec, QSsl::Pem);
    return made;
}

void TestCertificate::trust() const {
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    // Only configurations taken from the default after this call include the added CA certificate.
    config.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(config);
}

TestWebServer::TestWebServer(Behaviour behaviour, const TestCertificate* certificate)
    : m_behaviour(behaviour) {
    // The certificate pointer is dereferenced only in this branch, so it must not be null for
    // Answer or Silent.
    if (behaviour == Behaviour::Answer || behaviour == Behaviour::Silent) {
        auto server = std::make_unique<QSslServer>();
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        config.setLocalCertificate(certificate->certificate);
        config.setPrivateKey(certificate->key);
        config.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(config);
        // A client that refuses the certificate still counts as a connection.
        connect(server.get(), &QSslServer::startedEncryptionHandshake, this,
                [this] { ++connections; });
        m_server = std::move(server);
    } else {
        m_server = std::make_unique<QTcpServer>();
    }
    connect(m_server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        // One signal can stand for several queued sockets, so the loop takes all of them.
        while (QTcpSocket* socket = m_server->nextPendingConnection())
            accepted(socket);
    });
    // No port is given, so a free one is picked; url() reads it back through serverPort().
    m_server->listen(QHostAddress::LocalHost);
}

TestWebServer::~TestWebServer() {
    // The QPointer is null for sockets that have already been deleted.
    for (const QPointer<QTcpSocket>& s : m_sockets)
        if (s)
            s->abort();
}

void TestWebServer::answer(QByteArray status, QByteArray contentType, QByteArray body) {
    m_status = std::move(status);
    m_contentType = std::move(contentType);
    m_body = std::move(body);
}

bool TestWebServer::listening() const {
    return m_server->isListening();
}

QUrl TestWebServer::url(const QString& scheme) const {
    return QUrl(QStringLiteral("%1://127.0.0.1:%2/php/feedback.php")
                    .arg(scheme)
                    .arg(m_server->serverPort()));
}

void TestWebServer::accepted(QTcpSocket* socket) {
    m_sockets << socket;
    if (m_behaviour == Behaviour::NoHandshake || m_behaviour == Behaviour::PlainTcp) {
        ++connections;
        return; // held open, never read
    }
    socket->setProperty("buffer", QByteArray());
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
}

void TestWebServer::read(QTcpSocket* socket) {
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", buffer);
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    const QByteArray head = buffer.left(end);
    qsizetype length = 0;
    for (const QByteArray& line : head.split('\n'))
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    // For example, with the head ending at 100 and a length of 42, 146 bytes must arrive before
    // the request counts.
    if (buffer.size() < end + 4 + length)
        return;
    requests.push_back({head, buffer.mid(end + 4, length)});
    // Bytes after the body are dropped along with the buffer.
    socket->setProperty("buffer", QByteArray());
    if (m_behaviour == Behaviour::Silent)
        return;
    socket->write("HTTP/1.1 " + m_status + "\r\nContent-Type: " + m_contentType +
                  "\r\nContent-Length: " + QByteArray::number(m_body.size()) +
                  "\r\nConnection: close\r\n\r\n" + m_body);
    socket->disconnectFromHost();
}

} // namespace brelo::test
