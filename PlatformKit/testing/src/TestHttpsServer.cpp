#include <PlatformKitTesting/TestHttpsServer.h>

#include "TestCertificatePrivate.h"

#include <PlatformKitTesting/TemporaryFolder.h>

#include <openssl/err.h>
#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <charconv>
#include <condition_variable>
#include <csignal>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace ostrel::testing {

namespace {

// Limits on how much one request can make the server hold in memory.
constexpr std::size_t maxHeadBytes = 64 * 1024;
constexpr std::size_t maxBodyBytes = 64 * 1024 * 1024;

struct ContextDeleter {
    void operator()(SSL_CTX* context) const { SSL_CTX_free(context); }
};
struct SslDeleter {
    void operator()(SSL* ssl) const { SSL_free(ssl); }
};

const char* reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    // Any other status is still sent with its own number and this filler text.
    default: return "Status";
    }
}

// One accepted socket, with TLS on top when the server speaks HTTPS.
class Connection {
public:
    Connection(int fd, SSL_CTX* context)
        : m_fd(fd)
    {
        if (!context)
            return;
        m_ssl.reset(SSL_new(context));
        // The SSL object does not take ownership of the descriptor; serve() closes it.
        if (m_ssl)
            SSL_set_fd(m_ssl.get(), fd);
    }

    bool handshake()
    {
        if (!m_ssl)
            return true;
        bool ok = SSL_accept(m_ssl.get()) == 1;
        // OpenSSL keeps errors in a queue per thread, where old entries could confuse a later
        // call, so each operation here empties it.
        ERR_clear_error();
        return ok;
    }

    // Bytes read, or 0 at end of stream or on error.
    std::size_t read(char* buffer, std::size_t size)
    {
        if (m_ssl) {
            int count = SSL_read(m_ssl.get(), buffer, static_cast<int>(size));
            ERR_clear_error();
            return count > 0 ? static_cast<std::size_t>(count) : 0;
        }
        ssize_t count = ::recv(m_fd, buffer, size, 0);
        return count > 0 ? static_cast<std::size_t>(count) : 0;
    }

    bool write(std::string_view data)
    {
        // A single send may take only part of the data, so the loop drops what was accepted and
        // goes on with the rest.
        while (!data.empty()) {
            if (m_ssl) {
                int count = SSL_write(m_ssl.get(), data.data(), static_cast<int>(data.size()));
                ERR_clear_error();
                if (count <= 0)
                    return false;
                data.remove_prefix(static_cast<std::size_t>(count));
            } else {
                // The flag turns a vanished peer into an error return instead of SIGPIPE.
                // SSL_write has no such flag and relies on the constructor ignoring that signal.
                ssize_t count = ::send(m_fd, data.data(), data.size(), MSG_NOSIGNAL);
                if (count <= 0)
                    return false;
                data.remove_prefix(static_cast<std::size_t>(count));
            }
        }
        return true;
    }

    void close()
    {
        if (m_ssl) {
            // Tells the peer that the TLS stream ended on purpose, which a client needs to tell a
            // complete body without a length from a cut one. The descriptor stays open.
            SSL_shutdown(m_ssl.get());
            ERR_clear_error();
        }
    }

private:
    int m_fd;
    std::unique_ptr<SSL, SslDeleter> m_ssl;
};

// Returns a view into the caller's text, so it is valid only as long as that text.
std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Parses the request line and header fields of `head` (without the blank line).
std::optional<RecordedRequest> parseHead(std::string_view head)
{
    RecordedRequest request;
    auto lineEnd = head.find("\r\n");
    std::string_view requestLine = head.substr(0, lineEnd);
    auto firstSpace = requestLine.find(' ');
    // The target lies between the first and the last space: "GET /a?x=1 HTTP/1.1" gives target
    // "/a?x=1" and path "/a". With a single space both positions are equal and the line is
    // refused.
    auto secondSpace = requestLine.rfind(' ');
    if (firstSpace == std::string_view::npos || secondSpace == firstSpace)
        return std::nullopt;
    request.method = requestLine.substr(0, firstSpace);
    request.target = requestLine.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    request.path = request.target.substr(0, request.target.find('?'));
    while (lineEnd != std::string_view::npos) {
        head.remove_prefix(lineEnd + 2);
        lineEnd = head.find("\r\n");
        std::string_view line = head.substr(0, lineEnd);
        // Only the first colon separates, so "Host: localhost:80" keeps "localhost:80" as its
        // value. A line without a colon is skipped.
        auto colon = line.find(':');
        if (colon == std::string_view::npos)
            continue;
        request.headers.add(std::string(trim(line.substr(0, colon))), std::string(trim(line.substr(colon + 1))));
    }
    return request;
}

}

// The settings, descriptors and port are filled in before the accept thread starts and only read
// from then on, so they need no lock. The fields from `stopping` to `workers` are accessed under
// `mutex`. The byte count is atomic, so workers can add to it without locking.
struct TestHttpsServer::State {
    Options options;
    TemporaryFolder folder;
    std::filesystem::path caFile;
    std::unique_ptr<SSL_CTX, ContextDeleter> tls;
    int listener = -1;
    // An event descriptor that stop() writes to, so that the accept thread's poll returns.
    int wakeup = -1;
    std::uint16_t port = 0;
    std::thread acceptor;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool stopping = false;
    std::map<std::string, TestHttpResponse> routes;
    Handler handler;
    std::vector<RecordedRequest> requests;
    // Lets stop() shut down connections whose workers are blocked in a read or write.
    std::set<int> openSockets;
    std::vector<std::thread> workers;
    std::atomic<std::uint64_t> bodyBytesSent { 0 };

    void setUpTls();
    void acceptLoop();
    void serve(int fd);
    std::optional<RecordedRequest> readRequest(Connection& connection);
    TestHttpResponse answer(const RecordedRequest& request);
    void respond(Connection& connection, const RecordedRequest& request, const TestHttpResponse& response);
    // Waits `duration` unless the server stops first; false when it stopped.
    bool pause(std::chrono::milliseconds duration);
};

void TestHttpsServer::State::setUpTls()
{
    TestCertificate authority = TestCertificate::authority("Test authority");
    authority.writePem(folder / "authority.pem");
    caFile = folder / "authority.pem";

    // Same name, different key: when this one issues the certificate, a client trusting caFile
    // finds a familiar issuer name but a signature its authority did not make.
    TestCertificate other = TestCertificate::authority("Test authority");
    const TestCertificate& issuer = options.certificate == Certificate::unknownAuthority ? other : authority;
    // The wrong-host certificate leaves out the address and name that clients connect to, so only
    // the host check should fail.
    std::string names = options.certificate == Certificate::wrongHost ? "DNS:wrong-host.invalid"
                                                                      : "IP:127.0.0.1,DNS:localhost";
    TestCertificate server = TestCertificate::server(names, issuer);

    tls.reset(SSL_CTX_new(TLS_server_method()));
    // The context takes its own references, so the local certificate and key may go away on
    // return.
    if (!tls || SSL_CTX_use_certificate(tls.get(), server.certificate.get()) != 1
        || SSL_CTX_use_PrivateKey(tls.get(), server.key.get()) != 1)
        throw std::runtime_error("TestHttpsServer: could not set up TLS");
}

bool TestHttpsServer::State::pause(std::chrono::milliseconds duration)
{
    std::unique_lock lock(mutex);
    // wait_for returns the value of `stopping`, hence the negation. A zero duration merely tests
    // the flag.
    return !changed.wait_for(lock, duration, [&] { return stopping; });
}

void TestHttpsServer::State::acceptLoop()
{
    while (true) {
        pollfd fds[2] = { { listener, POLLIN, 0 }, { wakeup, POLLIN, 0 } };
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Checked before the listener, so no further connection is accepted once shutdown has been
        // signalled.
        if (fds[1].revents)
            return;
        int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // One lock covers both the check and the registration. Either stop() finds this socket in
        // openSockets, or this thread sees `stopping`; a socket slipping in between would leave
        // its worker blocked and stop() waiting for it.
        std::lock_guard guard(mutex);
        if (stopping) {
            ::close(fd);
            return;
        }
        openSockets.insert(fd);
        workers.emplace_back([this, fd] { serve(fd); });
    }
}

void TestHttpsServer::State::serve(int fd)
{
    {
        // The inner scope frees the SSL object while its descriptor is still open.
        Connection connection(fd, tls.get());
        if (connection.handshake()) {
            if (auto request = readRequest(connection)) {
                TestHttpResponse response = answer(*request);
                respond(connection, *request, response);
            }
            connection.close();
        }
    }
    {
        // Deregister before closing: once closed, the number may be given to a new connection, and
        // stop() or this erase would then hit the wrong socket.
        std::lock_guard guard(mutex);
        openSockets.erase(fd);
    }
    ::close(fd);
}

// Returns nothing when the request is malformed, too large or cut short; serve() then closes
// without an answer and nothing is recorded.
std::optional<RecordedRequest> TestHttpsServer::State::readRequest(Connection& connection)
{
    std::string received;
    char buffer[16 * 1024];
    std::size_t headEnd;
    while ((headEnd = received.find("\r\n\r\n")) == std::string::npos) {
        // Tested between reads, so a head can exceed the limit by up to one buffer before it is
        // refused.
        if (received.size() > maxHeadBytes)
            return std::nullopt;
        std::size_t count = connection.read(buffer, sizeof buffer);
        if (count == 0)
            return std::nullopt;
        received.append(buffer, count);
    }
    auto request = parseHead(std::string_view(received).substr(0, headEnd));
    if (!request)
        return std::nullopt;

    std::size_t length = 0;
    if (auto declared = request->headers.value("Content-Length")) {
        // The whole value has to be a number: "12" passes, while "12x" and "-1" are refused.
        // Without the header the length stays 0.
        auto [end, error] = std::from_chars(declared->data(), declared->data() + declared->size(), length);
        if (error != std::errc() || end != declared->data() + declared->size() || length > maxBodyBytes)
            return std::nullopt;
    }
    // A client that sends this header may hold back its body until it sees the interim reply.
    if (HttpHeaders::namesEqual(request->headers.value("Expect").value_or(""), "100-continue")
        && !connection.write("HTTP/1.1 100 Continue\r\n\r\n"))
        return std::nullopt;
    // Reads do not stop at the blank line, so the start of the body may already be here.
    request->body = received.substr(headEnd + 4);
    while (request->body.size() < length) {
        std::size_t count = connection.read(buffer, std::min(sizeof buffer, length - request->body.size()));
        if (count == 0)
            return std::nullopt;
        request->body.append(buffer, count);
    }
    // Cuts off bytes beyond the declared length: a length of 3 with "abcde" received leaves "abc".
    // The loop above guarantees that this never pads.
    request->body.resize(length);

    // Recorded once the body is complete but before the answer is chosen, so waitForRequests() can
    // return while the response is still to come.
    std::lock_guard guard(mutex);
    requests.push_back(*request);
    changed.notify_all();
    return request;
}

TestHttpResponse TestHttpsServer::State::answer(const RecordedRequest& request)
{
    Handler currentHandler;
    {
        std::lock_guard guard(mutex);
        // A handler takes over completely; routes are consulted only while none is set.
        if (!handler) {
            auto found = routes.find(request.path);
            if (found != routes.end())
                return found->second;
            TestHttpResponse missing;
            missing.status = 404;
            missing.body = "not found";
            return missing;
        }
        // Copied so that it runs without the lock and may itself call route(), setHandler() or
        // requests(). Workers can run it at the same time, so it must protect any state it shares.
        currentHandler = handler;
    }
    return currentHandler(request);
}

void TestHttpsServer::State::respond(Connection& connection, const RecordedRequest& request,
    const TestHttpResponse& response)
{
    // The delay comes before the drop test, so a response can stay silent for a while and then
    // hang up without sending a byte.
    if (response.delay.count() > 0 && !pause(response.delay))
        return;
    if (response.dropConnection)
        return;

    // A HEAD request gets the same header fields as the full response, length included, but no
    // body.
    bool sendsBody = request.method != "HEAD";
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reasonPhrase(response.status) + "\r\n";
    for (const auto& [name, value] : response.headers.fields())
        head += name + ": " + value + "\r\n";
    // A Content-Length set by the test wins, even if it does not match the body. Otherwise a
    // stream of 3 chunks of 1024 bytes declares 3072, and one with no count or no declared length
    // ends when the connection closes.
    if (!response.headers.contains("Content-Length")) {
        if (!response.stream)
            head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
        else if (response.stream->count && response.stream->declaresLength)
            head += "Content-Length: " + std::to_string(response.stream->chunk.size() * *response.stream->count) + "\r\n";
    }
    head += "Connection: close\r\n\r\n";
    if (!connection.write(head) || !sendsBody)
        return;

    if (!response.stream) {
        if (connection.write(response.body))
            bodyBytesSent += response.body.size();
        return;
    }
    const auto& stream = *response.stream;
    // Without a count the stream runs until the client hangs up or the server stops. The interval
    // also follows the last chunk, so 3 chunks mean three pauses.
    for (std::size_t sent = 0; !stream.count || sent < *stream.count; ++sent) {
        if (!connection.write(stream.chunk))
            return;
        // Counted per chunk, so the total grows while a stream is running; a fixed body is added
        // only after it was written whole.
        bodyBytesSent += stream.chunk.size();
        if (!pause(stream.interval))
            return;
    }
}

TestHttpsServer::TestHttpsServer()
    : TestHttpsServer(Options {})
{
}

TestHttpsServer::TestHttpsServer(Options options)
    : m_state(std::make_unique<State>())
{
    // Clients hang up mid-stream on purpose; that must not kill the test process.
    std::signal(SIGPIPE, SIG_IGN);
    State& state = *m_state;
    state.options = options;
    if (options.scheme == Scheme::https)
        state.setUpTls();

    state.listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    state.wakeup = ::eventfd(0, EFD_CLOEXEC);
    if (state.listener < 0 || state.wakeup < 0)
        throw std::runtime_error("TestHttpsServer: could not create sockets");
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back below, so servers in
    // parallel tests do not collide.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(state.listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(state.listener, 64) != 0
        || ::getsockname(state.listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("TestHttpsServer: could not listen on 127.0.0.1");
    state.port = ntohs(address.sin_port);
    // Started last, when the State is complete. Clients connecting earlier wait in the listen
    // queue. The reference stays valid because the State lives on the heap and the destructor
    // joins this thread first.
    state.acceptor = std::thread([&state] { state.acceptLoop(); });
}

TestHttpsServer::~TestHttpsServer()
{
    // Must come before the closes, as the accept thread polls both descriptors until it is joined.
    stop();
    if (m_state->listener >= 0)
        ::close(m_state->listener);
    if (m_state->wakeup >= 0)
        ::close(m_state->wakeup);
}

// Must not be called from a handler: the worker running it would end up being joined by itself.
// Once `stopping` is set, further calls return at once.
void TestHttpsServer::stop()
{
    State& state = *m_state;
    std::vector<std::thread> workers;
    {
        std::lock_guard guard(state.mutex);
        if (state.stopping)
            return;
        state.stopping = true;
        state.changed.notify_all();
        // Unblocks reads and writes of connections that are waiting for the peer.
        for (int fd : state.openSockets)
            ::shutdown(fd, SHUT_RDWR);
    }
    // An event descriptor takes exactly eight bytes. Nothing reads the value back, so the
    // descriptor stays readable and the signal cannot be missed.
    std::uint64_t one = 1;
    if (state.wakeup >= 0)
        (void)::write(state.wakeup, &one, sizeof one);
    if (state.acceptor.joinable())
        state.acceptor.join();
    {
        std::lock_guard guard(state.mutex);
        // The accept thread has ended, so the list can no longer grow. The joins happen outside
        // the lock because each worker needs the mutex to deregister its socket.
        workers.swap(state.workers);
    }
    for (auto& worker : workers)
        worker.join();
}

std::uint16_t TestHttpsServer::port() const
{
    return m_state->port;
}

std::string TestHttpsServer::url(std::string_view pathAndQuery) const
{
    std::string scheme = m_state->options.scheme == Scheme::https ? "https" : "http";
    return scheme + "://127.0.0.1:" + std::to_string(m_state->port) + std::string(pathAndQuery);
}

const std::filesystem::path& TestHttpsServer::caFile() const
{
    // Empty for a plain HTTP server. The file lies in the State's temporary folder and disappears
    // with the server.
    return m_state->caFile;
}

// Matched against the request path without its query; a second call for the same path replaces the
// first response.
void TestHttpsServer::route(std::string path, TestHttpResponse response)
{
    std::lock_guard guard(m_state->mutex);
    m_state->routes[std::move(path)] = std::move(response);
}

// Takes effect from the next lookup in answer(); an empty handler brings the routes back.
void TestHttpsServer::setHandler(Handler handler)
{
    std::lock_guard guard(m_state->mutex);
    m_state->handler = std::move(handler);
}

std::vector<RecordedRequest> TestHttpsServer::requests() const
{
    std::lock_guard guard(m_state->mutex);
    // Returns a copy, as workers may append to the list at any moment.
    return m_state->requests;
}

bool TestHttpsServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_state->mutex);
    return m_state->changed.wait_for(lock, timeout, [&] { return m_state->requests.size() >= count; });
}

std::uint64_t TestHttpsServer::bodyBytesSent() const
{
    // Counts what was handed to the connection, which can be more than the client has read.
    return m_state->bodyBytesSent.load();
}

}
