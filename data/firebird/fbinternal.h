#pragma once
// What the Firebird layer's own files share: the client library's master interface, its status
// and the turning of its failures into fb::Error. Included only by data/firebird/*.cpp.

#include "fbapi.h"

#include <firebird/Interface.h>
#include <ibase.h>

namespace fb::detail {

Firebird::IMaster *master();
Firebird::IUtil *util();

// The services manager refuses receive buffers of 64 KiB and more.
constexpr unsigned kServiceBuffer = 32 * 1024;

Error fromStatus(const Firebird::IStatus *status);

// Runs one piece of client-library work and turns its exception into fb::Error.
template <class F>
auto guarded(F &&f) -> decltype(f())
{
    try {
        return f();
    } catch (const Firebird::FbException &e) {
        throw fromStatus(e.getStatus());
    }
}

struct Status {
    Status() : wrapper(master()->getStatus()) {}
    ~Status() { wrapper.dispose(); }
    Status(const Status &) = delete;
    Status &operator=(const Status &) = delete;
    Firebird::ThrowStatusWrapper *operator&() { return &wrapper; }
    Firebird::ThrowStatusWrapper wrapper;
};

inline QByteArray utf8(const QString &s) { return s.toUtf8(); }
inline unsigned vax2(const unsigned char *p) { return unsigned(p[0]) | (unsigned(p[1]) << 8); }

}  // namespace fb::detail
