#pragma once
#include <QByteArray>

// Where the sign output goes: the sign's serial port in the console, a recorder in tests.
class SignPort
{
public:
    virtual ~SignPort() = default;
    virtual bool isOpen() const = 0;
    // Writes one command. A write the sign does not take throws (the action that wrote ends
    // there, and the console reports it); nothing is written while the port is closed.
    virtual void write(const QByteArray& bytes) = 0;
    // In a failure episode: a write failed and none has gone through since.
    virtual bool failing() const { return false; }

protected:
    SignPort() = default;
    SignPort(const SignPort&) = default;
    SignPort& operator=(const SignPort&) = default;
};
