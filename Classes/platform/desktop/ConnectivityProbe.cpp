/*
 * Tests whether a server accepts TCP connections on one background thread, while readers only look
 * at the stored result. start() splits the address into host and port and launches run(), which
 * sleeps on `wake` until a check is wanted, connects without holding the lock, then stores the
 * answer and signals `answered`. isConnected() returns the stored answer and, once it is stale,
 * sets checkWanted so that run() goes round again. The mutex guards the answer, its time and the
 * flags; `stopping` is also atomic because a running check polls it unlocked.
 */
#include "Classes/platform/desktop/ConnectivityProbe.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <optional>

namespace {

constexpr int CONNECT_TIMEOUT_MS = 400;
constexpr int POLL_SLICE_MS = 50;
constexpr int MAX_ADDRESSES_TRIED = 4;

struct ServerAddress {
    std::string host;
    std::string port;
};

// "http://host[:port]/..." or "https://..."; nothing for anything else.
std::optional<ServerAddress> parseServerAddress(const std::string& address) {
    std::string rest;
    std::string port;
    if (address.rfind("http://", 0) == 0) {
        rest = address.substr(7);
        port = "80";
    } else if (address.rfind("https://", 0) == 0) {
        rest = address.substr(8);
        port = "443";
    } else {
        return std::nullopt;
    }
    std::string authority = rest.substr(0, rest.find_first_of("/?#"));
    if (const size_t at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
    std::string host = authority;
    if (!authority.empty() && authority[0] == '[') {  // [IPv6]:port
        const size_t close = authority.find(']');
        if (close == std::string::npos) return std::nullopt;
        // For "[::1]:8080" close is 4, so the host is "::1" and the port starts at index 6;
        // without a port the scheme's default stays.
        host = authority.substr(1, close - 1);
        if (close + 1 < authority.size() && authority[close + 1] == ':') port = authority.substr(close + 2);
    } else if (const size_t colon = authority.rfind(':'); colon != std::string::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty() || port.empty()) return std::nullopt;
    return ServerAddress{host, port};
}

// The numeric attempt comes first so that an address literal never reaches the resolver. The
// caller frees the returned list with freeaddrinfo.
addrinfo* lookUp(const std::string& host, const std::string& port) {
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) == 0) return found;
    hints.ai_flags = 0;  // a name: the resolver's look-up
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) == 0) return found;
    return nullptr;
}

// Waits for a non-blocking connect in slices, so that a stop is noticed within one slice.
bool connectFinished(int fd, const std::atomic<bool>& stop) {
    for (int waited = 0; waited < CONNECT_TIMEOUT_MS && !stop; waited += POLL_SLICE_MS) {
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, POLL_SLICE_MS);
        if (ready < 0 && errno != EINTR) return false;
        // poll also reports a failed connect as ready, so SO_ERROR has to tell a refusal from a
        // success.
        if (ready == 1) {
            int error = 0;
            socklen_t length = sizeof error;
            return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
        }
    }
    return false;
}

bool canConnect(const std::string& host, const std::string& port, const std::atomic<bool>& stop) {
    addrinfo* found = lookUp(host, port);
    bool connected = false;
    int tried = 0;
    for (addrinfo* a = found; a && !connected && !stop && tried < MAX_ADDRESSES_TRIED; a = a->ai_next, ++tried) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        // `continue` still advances `tried`, so an address without a usable socket counts towards
        // the limit.
        if (fd < 0) continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0)
            connected = true;
        else if (errno == EINPROGRESS)
            connected = connectFinished(fd, stop);
        ::close(fd);
    }
    if (found) ::freeaddrinfo(found);
    return connected;
}

}  // namespace

ConnectivityProbe::~ConnectivityProbe() { stop(); }

void ConnectivityProbe::start(const std::string& address, std::chrono::milliseconds firstAnswerWait) {
    stop();
    if (address.rfind("file://", 0) == 0) {
        // A site on this machine's disk is there when its folder is: no thread, no network.
        std::error_code error;
        std::lock_guard lock(mutex);
        connected = std::filesystem::is_directory(address.substr(7), error);
        checks = 1;
        return;
    }
    const std::optional<ServerAddress> server = parseServerAddress(address);
    if (!server) return;
    std::unique_lock lock(mutex);
    stopping = false;
    checkWanted = true;
    checks = 0;
    thread = std::thread(&ConnectivityProbe::run, this, server->host, server->port);
    // Waiting releases the mutex, which lets run() begin. On a timeout the thread carries on and
    // readers see false until its check ends.
    answered.wait_for(lock, firstAnswerWait, [this] { return checks > 0; });
}

void ConnectivityProbe::stop() {
    {
        std::lock_guard lock(mutex);
        // Set under the lock so that run() cannot miss the wake-up between testing its condition
        // and sleeping. The join comes after the lock is released, as run() needs it to return.
        stopping = true;
        connected = false;
    }
    wake.notify_all();
    if (thread.joinable()) thread.join();
}

bool ConnectivityProbe::isConnected() {
    std::lock_guard lock(mutex);
    // A request already pending is not repeated, and a file address, which has no thread, keeps
    // its first answer.
    if (thread.joinable() && !checkWanted && checks > 0 &&
        std::chrono::steady_clock::now() - answeredAt >= REFRESH_INTERVAL) {
        checkWanted = true;
        wake.notify_one();
    }
    return connected;
}

int ConnectivityProbe::checksDone() {
    std::lock_guard lock(mutex);
    return checks;
}

void ConnectivityProbe::run(std::string host, std::string port) {
    std::unique_lock lock(mutex);
    while (true) {
        wake.wait(lock, [this] { return stopping || checkWanted; });
        if (stopping) return;
        lock.unlock();
        // The check watches `stopping` itself between its slices, without the lock.
        const bool reachable = canConnect(host, port, stopping);
        lock.lock();
        // stop() may have reset `connected` during the check; storing the result now would undo
        // that.
        if (stopping) return;
        connected = reachable;
        answeredAt = std::chrono::steady_clock::now();
        checkWanted = false;
        ++checks;
        answered.notify_all();
    }
}
