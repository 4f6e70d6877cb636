#pragma once
// SIGINT and SIGTERM as a request to stop, for the programs that end in their own order.
// The handler only takes note: a flag, and a byte on a pipe that a watcher thread or a
// QSocketNotifier waits on; nothing else runs inside it. The Firebird client library is kept
// from shutting itself down on these signals, and calls this handler from its own.

namespace stopsignals {

// Installs the handlers (once; before the first connection) and unblocks the two signals.
// Returns the pipe's read end, non-blocking, a byte for each signal; -1 when no pipe could be
// made (the flag still works).
int install();
// The pipe's read end, -1 before install().
int pipeFd();
// A stop signal has come since install().
bool received();
// Empties the pipe; true when a byte was there.
bool drain();

}  // namespace stopsignals
