#include "feedback/FeedbackSender.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QStringDecoder>

namespace brelo {

namespace {

// The body as text in the character set the answer names; UTF-8 when it names none or one this
// build can't decode.
QString decodedBody(QNetworkReply& reply, const QByteArray& body) {
    const QString type = reply.header(QNetworkRequest::ContentTypeHeader).toString();
    const QRegularExpressionMatch charset =
        QRegularExpression(QStringLiteral("charset\\s*=\\s*\"?([^\";\\s]+)"),
                           QRegularExpression::CaseInsensitiveOption)
            .match(type);
    if (charset.hasMatch()) {
        QStringDecoder decoder(charset.captured(1).toLatin1().constData());
        if (decoder.isValid())
            return decoder.decode(body);
    }
    return QString::fromUtf8(body);
}

} // namespace

FeedbackSender::FeedbackSender(QObject* parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)) {
    m_limit.setSingleShot(true);
    m_limit.setTimerType(Qt::PreciseTimer); // a coarse timer may end the wait 5 % early
    connect(&m_limit, &QTimer::timeout, this, &FeedbackSender::expire);
}

FeedbackSender::~FeedbackSender() {
    cancel();
}

bool FeedbackSender::PostFeedback(const QUrl& url, const FormFields& fields) {
    if (busy() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0)
        return false;
    QNetworkRequest request(url);
    request.setRawHeader("Connection", "close");
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("application/x-www-form-urlencoded"));
    // A fresh connection each time: the connection limit always measures a connection.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    m_expired = false;
    m_reply = m_network->post(request, QByteArray::fromStdString(FormBody(fields)));
    // Until the request has gone out (connected, TLS verified, sent): the connection limit;
    // from then on, the answer must keep coming within the response limit.
    m_limit.start(ConnectTimeoutMs);
    connect(m_reply, &QNetworkReply::requestSent, this,
            [this] { m_limit.start(ResponseTimeoutMs); });
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this] {
        if (m_limit.isActive())
            m_limit.start(ResponseTimeoutMs);
    });
    connect(m_reply, &QNetworkReply::finished, this, &FeedbackSender::done);
    return true;
}

void FeedbackSender::expire() {
    if (!m_reply)
        return;
    m_expired = true;
    m_reply->abort(); // finishes the reply, which reports
}

void FeedbackSender::cancel() {
    m_limit.stop();
    if (QNetworkReply* reply = m_reply) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void FeedbackSender::done() {
    m_limit.stop();
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    if (!reply)
        return;
    reply->deleteLater();
    // A status of any kind is an answer; the body decides. No answer at all is a failure.
    const bool answered =
        !m_expired && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (answered)
        emit finished(true, decodedBody(*reply, reply->readAll()));
    else
        emit finished(false, m_expired ? QStringLiteral("No answer within the time limit")
                                       : reply->errorString());
}

} // namespace brelo
