/*
 * Starts the application under a single-instance guard: it fills in a version when none is set,
 * forwards the two signals of the private part and runs its start(). When another instance already
 * runs and later ones are not allowed, the process ends with 0, and when the guard cannot be set
 * up it ends with 1. Every query and send after construction goes straight to the private part.
 */
#include "SingleApplication.h"

#include "SingleApplicationPrivate.h"

#include <cstdlib>

SingleApplication::SingleApplication(int& argc, char** argv, bool allowSecondary, quint32 options,
                                     int timeout, const QStringList& extraData)
    : QApplication(argc, argv)
    , d(new SingleApplicationPrivate(options, extraData))
{
    // Linux executables carry no version resource; the key includes the version.
    if (applicationVersion().isEmpty())
        setApplicationVersion(QStringLiteral(VANTREL_VERSION));

    // Connected before start(), so the forwarding is in place as soon as a first instance begins
    // to listen.
    connect(d, &SingleApplicationPrivate::instanceStarted, this, &SingleApplication::instanceStarted);
    connect(d, &SingleApplicationPrivate::receivedMessage, this, &SingleApplication::receivedMessage);

    switch (d->start(allowSecondary, timeout)) {
    case SingleApplicationPrivate::StartResult::FirstInstance:
    case SingleApplicationPrivate::StartResult::SecondaryInstance:
    case SingleApplicationPrivate::StartResult::Unguarded:
        return;
    case SingleApplicationPrivate::StartResult::OtherInstanceRunning:
        // std::exit() does not unwind the stack, so ~SingleApplication never runs; deleting d here
        // lets the private destructor detach from the shared block and unlock it first.
        delete d;
        d = nullptr;
        std::exit(0);
    case SingleApplicationPrivate::StartResult::Failed:
        delete d;
        d = nullptr;
        std::exit(1);
    }
}

SingleApplication::~SingleApplication()
{
    delete d;
}

bool SingleApplication::isFirstInstance() const
{
    return d->isFirstInstance();
}

// An unguarded start counts as a first instance, so this is false there too.
bool SingleApplication::isLaterInstance() const
{
    return !d->isFirstInstance();
}

// 0 for a first instance; for a later one, the block's count of later instances at its start.
quint32 SingleApplication::instanceIndex() const
{
    return d->instanceNumber();
}

// -1 when running unguarded or when the lock cannot be taken.
qint64 SingleApplication::firstInstanceProcessId() const
{
    return d->firstInstanceProcessId();
}

QString SingleApplication::firstInstanceUserName() const
{
    return d->firstInstanceUserName();
}

QString SingleApplication::currentUserName() const
{
    return SingleApplicationPrivate::queryUserName();
}

QStringList SingleApplication::blockNameExtraData() const
{
    return d->extraData();
}

// Fails at once in a first instance or for a message over the protocol's limit.
bool SingleApplication::sendToFirstInstance(const QByteArray& message, int timeout)
{
    return d->sendToFirstInstance(message, timeout);
}
