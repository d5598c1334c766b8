#pragma once
// The signals that ask the program to end (SIGTERM from a logout or `kill`, SIGINT
// from Ctrl+C in a terminal, SIGHUP when the terminal goes), turned into a byte on a
// pipe, so the window thread can end the program its own way (saving what F10
// saves) instead of the process dying where it stands.
//
//   TerminationSignals Signals;               // handlers installed
//   watch Signals.ReadFd() for reading;       // a QSocketNotifier, poll()
//   if (int S = Signals.Take()) ...;          // SIGTERM, SIGINT or SIGHUP; 0: none
//
// The handler only writes one byte to a non-blocking pipe (async-signal-safe,
// errno kept); a full pipe drops the byte, which loses nothing since one is
// enough. One object at a time per process; its end puts the earlier handlers
// back. Any thread may receive the signal; Take belongs to the one that watches.

namespace vendrel {

class TerminationSignals {
public:
    // Throws std::system_error when the pipe or a handler cannot be set up.
    TerminationSignals();
    ~TerminationSignals();
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Readable once a signal has come.
    int ReadFd() const { return FRead; }
    // The latest signal that came since the last Take (the pipe emptied); 0 for none.
    int Take();

private:
    int FRead = -1;
    int FWrite = -1;
};

} // namespace vendrel
