#pragma once
#include "feedback/FeedbackRules.h"

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;

namespace brelo {

// One form post at a time, over HTTPS with the certificate verified, without blocking the
// program: finished reports the answer's text or that none came. An exchange that does not get
// connected within ConnectTimeoutMs, or whose answer stalls for ResponseTimeoutMs, ends as a
// failure.
class FeedbackSender : public QObject {
    Q_OBJECT
public:
    static constexpr int ConnectTimeoutMs = 3000;
    static constexpr int ResponseTimeoutMs = 3000;

    explicit FeedbackSender(QObject* parent = nullptr);
    ~FeedbackSender() override;

    // Starts the post. False, with nothing sent, while a post is under way or when the address
    // is not an HTTPS one: nothing goes out in the clear.
    bool PostFeedback(const QUrl& url, const FormFields& fields);
    bool busy() const { return m_reply != nullptr; }
    // Ends a post under way without a report.
    void cancel();

signals:
    // answered: an answer came, whatever its status; text is its body, decoded by its character
    // set. Otherwise text says why nothing came.
    void finished(bool answered, const QString& text);

private:
    void done();
    void expire();

    QNetworkAccessManager* m_network;
    QPointer<QNetworkReply> m_reply;
    QTimer m_limit;
    bool m_expired = false;
};

} // namespace brelo
