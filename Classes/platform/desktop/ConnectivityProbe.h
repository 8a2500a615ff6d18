#pragma once
// Whether the content server can be reached, answered at once on any thread. A background
// probe (a thread owned by the probe and joined when it stops) opens a TCP connection to the
// server's host and port and keeps the answer; a reader whose answer is older than the
// refresh interval asks the probe to check again and gets the answer it had meanwhile.
//
// Bounded waits: one check tries at most 4 addresses with 400 ms each; stopping interrupts a
// check between 50 ms slices. A numeric host (127.0.0.1) needs no name look-up; a name is
// looked up by the system resolver in the probe's thread, within the resolver's own limits,
// never on a reader's thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class ConnectivityProbe {
public:
    /// How old an answer may be before a reader asks for a fresh one.
    static constexpr std::chrono::seconds REFRESH_INTERVAL{2};

    ConnectivityProbe() = default;
    /// stop().
    ~ConnectivityProbe();
    ConnectivityProbe(const ConnectivityProbe&) = delete;
    ConnectivityProbe& operator=(const ConnectivityProbe&) = delete;

    /// Stops a running probe, then probes `address` ("http://host[:port]/..." or https), waiting
    /// at most `firstAnswerWait` for its first answer. A "file:///folder" address is reachable
    /// when the folder exists (decided here, no thread runs); an address of another form is
    /// never reachable. Not concurrently with stop() or another start().
    void start(const std::string& address, std::chrono::milliseconds firstAnswerWait);
    /// Ends the probe's thread and joins it (at most one 50 ms slice of a check, or the name
    /// look-up under way); the answer becomes false. Returns at once when none runs.
    void stop();

    /// The latest answer: false before the first one and after stop(). Never waits. Any thread.
    bool isConnected();
    /// How many checks have been completed since start() (tests follow the probe with it).
    int checksDone();

private:
    void run(std::string host, std::string port);

    std::mutex mutex;
    std::condition_variable wake;      // the probe: a check is wanted, or stop
    std::condition_variable answered;  // start(): a check ended
    std::atomic<bool> stopping{false};  // written under the lock, read by the check without it
    bool checkWanted = false;
    bool connected = false;
    int checks = 0;
    std::chrono::steady_clock::time_point answeredAt;
    std::thread thread;
};
