#include "secrets/KeychainSecretStore.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <memory>

namespace lumetra {

namespace {

// A keyring that neither answers nor fails (a bus that hangs) must not hold the window for ever.
constexpr int kNoAnswerMs = 30000;

SecretStore::Status statusOf(QKeychain::Error error) {
    switch (error) {
    case QKeychain::NoError:
        return SecretStore::Status::Ok;
    case QKeychain::EntryNotFound:
        return SecretStore::Status::NotFound;
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
    // What a missing bus or secret service gives (seen: "Could not connect: No such file or directory").
    case QKeychain::OtherError:
        return SecretStore::Status::Unavailable;
    case QKeychain::CouldNotDeleteEntry:
        break;
    }
    return SecretStore::Status::Failed;
}

// Runs job to its end and returns what it answered; the value is read by take from the finished job.
template <typename Take>
SecretStore::Result run(QKeychain::Job* job, Take take) {
    struct Answer {
        bool finished = false;
        SecretStore::Result result;
    };
    auto answer = std::make_shared<Answer>();
    QEventLoop loop;
    QPointer<QEventLoop> waiting(&loop);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, job, [answer, waiting, take](QKeychain::Job* done) {
        answer->finished = true;
        answer->result.status = statusOf(done->error());
        if (answer->result.status == SecretStore::Status::Ok) {
            take(done, answer->result);
        } else {
            answer->result.error = done->errorString();
        }
        if (waiting) {
            waiting->quit();
        }
    });
    QTimer::singleShot(kNoAnswerMs, &loop, &QEventLoop::quit);
    job->start();
    if (!answer->finished) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!answer->finished) {
        // The job finishes (and deletes itself) whenever the keyring answers; its answer is dropped.
        return {SecretStore::Status::Unavailable, {}, QStringLiteral("The keyring did not answer.")};
    }
    return answer->result;
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service)
    : service_(std::move(service)) {}

SecretStore::Result KeychainSecretStore::read(const QString& key) {
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(key);
    return run(job, [](QKeychain::Job* done, Result& result) {
        result.value = static_cast<QKeychain::ReadPasswordJob*>(done)->textData();
    });
}

SecretStore::Result KeychainSecretStore::write(const QString& key, const QString& value) {
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setKey(key);
    job->setTextData(value);
    return run(job, [](QKeychain::Job*, Result&) {});
}

SecretStore::Result KeychainSecretStore::remove(const QString& key) {
    auto* job = new QKeychain::DeletePasswordJob(service_);
    job->setKey(key);
    Result result = run(job, [](QKeychain::Job*, Result&) {});
    // Nothing under the key is what removing asked for.
    if (result.status == Status::NotFound) {
        result.status = Status::Ok;
        result.error.clear();
    }
    return result;
}

} // namespace lumetra
