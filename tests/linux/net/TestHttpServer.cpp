/*
 * Runs a real HTTP server on a loopback port of the kernel's choice, so a client under test talks
 * to genuine sockets. The constructor opens the listener and starts the acceptor thread, which
 * gives each connection a worker thread that reads one request, records its target, sends one
 * response and closes. The served files and the recorded targets are shared between the workers
 * and the test under one mutex; flags and counters are atomics. Destruction sets the stop flag
 * first and then joins the threads, so waits inside a response have to watch that flag.
 */
#include "net/TestHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "tarvo/util/Base64.h"

namespace tarvo {
namespace testing {

namespace {

// One connection, plain or TLS.
struct Connection {
  // Not closed by this struct: the worker lambda in serve() closes it after handle returns.
  int fd;
  // Null for a plain connection, which is how read and write choose between the socket and
  // OpenSSL. handle creates and frees it.
  SSL* ssl;

  // Returns the number of bytes read; zero or less means end or failure, and callers stop on
  // either.
  ssize_t read(char* buffer, size_t size) {
    if (ssl) return SSL_read(ssl, buffer, static_cast<int>(size));
    return ::recv(fd, buffer, size, 0);
  }

  // Loops because one call may accept only part of the data. False means that the connection
  // failed; empty data succeeds without any call.
  bool write(const std::string& data) {
    size_t written = 0;
    while (written < data.size()) {
      // MSG_NOSIGNAL makes send report a closed peer as an error; otherwise SIGPIPE would by
      // default end the whole test process.
      const ssize_t result = ssl ? SSL_write(ssl, data.data() + written, static_cast<int>(data.size() - written))
                                 : ::send(fd, data.data() + written, data.size() - written, MSG_NOSIGNAL);
      if (result <= 0) return false;
      written += static_cast<size_t>(result);
    }
    return true;
  }
};

// Each line in headers must end with its own CRLF, because Content-Length is appended straight
// after it. The length counts bytes of body: "hello" gives 5, an empty body 0.
std::string response(int status, const std::string& reason, const std::string& headers, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\n" + headers +
         "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

// Sleeps for milliseconds, or less when the server stops.
void pause(int milliseconds, const std::atomic<bool>& stopping) {
  // The steady clock keeps the wait right even when the system time is changed.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  while (!stopping.load() && std::chrono::steady_clock::now() < until) {
    // Short naps let a stopping server be noticed within about 5 ms instead of after the whole
    // wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// A context that presents a self-signed certificate for 127.0.0.1, made at
// run time (test use only).
SSL_CTX* makeSelfSignedContext() {
  EVP_PKEY* key = EVP_RSA_gen(2048);
  X509* certificate = X509_new();
  ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
  X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
  // Valid from now for 3600 seconds, one hour.
  X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
  X509_set_pubkey(certificate, key);
  X509_NAME* name = X509_get_subject_name(certificate);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
  // Issuer and subject are the same name, which together with signing by its own key makes the
  // certificate self-signed.
  X509_set_issuer_name(certificate, name);
  // Signing comes after every field is set, because the signature covers them all.
  X509_sign(certificate, key, EVP_sha256());
  SSL_CTX* context = SSL_CTX_new(TLS_server_method());
  SSL_CTX_use_certificate(context, certificate);
  SSL_CTX_use_PrivateKey(context, key);
  // The context took its own references to certificate and key, so the local ones are released
  // here.
  X509_free(certificate);
  EVP_PKEY_free(key);
  return context;
}

}  // namespace

TestHttpServer::TestHttpServer(bool tls) : tls(tls) {
  // Made before the acceptor starts, since workers read sslContext without a lock.
  if (tls) sslContext = makeSelfSignedContext();
  listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free port, so servers in parallel tests do not collide.
  // getsockname below finds out which one it was.
  address.sin_port = 0;
  if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(listener, 64) != 0) {
    throw std::runtime_error("the test server cannot listen");
  }
  socklen_t length = sizeof(address);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  // Started last: the thread uses listener at once, and the port is already set for url and
  // getPort.
  acceptor = std::thread([this] { serve(); });
}

TestHttpServer::~TestHttpServer() {
  // The acceptor notices this after at most one 20 ms poll; pause and the /held loop check it
  // every 5 ms.
  stopping = true;
  // Joined before the workers because this thread adds to workers; afterwards the vector no longer
  // changes and can be walked.
  acceptor.join();
  for (std::thread& worker : workers) worker.join();
  ::close(listener);
  if (sslContext) SSL_CTX_free(static_cast<SSL_CTX*>(sslContext));
}

// path is appended as it stands, so it needs its leading slash.
std::string TestHttpServer::url(const std::string& path) const {
  return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port) + path;
}

// A second call with the same path replaces the earlier entry. Lookups drop the query, so path
// must be given without one.
void TestHttpServer::serve(const std::string& path, const std::string& contentType, const std::string& body) {
  std::lock_guard<std::mutex> guard(mutex);
  files[path] = std::make_pair(contentType, body);
}

// Returns a copy made under the lock, because workers may append while the caller looks at it.
std::vector<std::string> TestHttpServer::targets() const {
  std::lock_guard<std::mutex> guard(mutex);
  return received;
}

void TestHttpServer::serveFile(const std::string& name, const std::string& bytes) {
  serve("/files/" + name, "application/octet-stream", bytes);
}

// The acceptor thread's loop.
void TestHttpServer::serve() {
  while (!stopping.load()) {
    pollfd waiting{listener, POLLIN, 0};
    // The 20 ms timeout brings the loop back to the stopping check even when no client connects.
    if (::poll(&waiting, 1, 20) <= 0) continue;
    const int fd = ::accept(listener, nullptr, nullptr);
    if (fd < 0) continue;
    // Counted before any TLS handshake, so a connection whose handshake fails still counts.
    ++accepted;
    // Finished workers stay in the vector until the destructor joins them.
    workers.emplace_back([this, fd] {
      // The descriptor is closed after handle returns, which covers its early return as well.
      handle(fd);
      ::close(fd);
    });
  }
}

void TestHttpServer::handle(int fd) {
  Connection connection{fd, nullptr};
  if (tls) {
    connection.ssl = SSL_new(static_cast<SSL_CTX*>(sslContext));
    SSL_set_fd(connection.ssl, fd);
    // A client that breaks off the handshake ends here: it gets no response and leaves no entry in
    // targets().
    if (SSL_accept(connection.ssl) != 1) {
      SSL_free(connection.ssl);
      return;
    }
  }
  // The request head, then as much body as it declares.
  std::string request;
  char buffer[4096];
  size_t headEnd;
  // Searches the whole request again after each read, so a blank line split over two reads is
  // still found.
  while ((headEnd = request.find("\r\n\r\n")) == std::string::npos) {
    const ssize_t got = connection.read(buffer, sizeof(buffer));
    // A client that closes before the head is complete leaves headEnd at npos, and the connection
    // ends without an answer.
    if (got <= 0) break;
    request.append(buffer, static_cast<size_t>(got));
  }
  if (headEnd != std::string::npos) {
    const std::string head = request.substr(0, headEnd);
    size_t declared = 0;
    const size_t lengthAt = head.find("Content-Length: ");
    // 16 is the length of "Content-Length: "; strtoul stops at the carriage return after the
    // digits. Without the header the body counts as empty.
    if (lengthAt != std::string::npos) declared = std::strtoul(head.c_str() + lengthAt + 16, nullptr, 10);
    // The 4 covers the blank line's CRLF CRLF. With the head ending at 50 and 5 bytes declared,
    // reading goes on until 59 bytes are there.
    while (request.size() < headEnd + 4 + declared) {
      const ssize_t got = connection.read(buffer, sizeof(buffer));
      if (got <= 0) break;
      request.append(buffer, static_cast<size_t>(got));
    }
    const size_t firstSpace = head.find(' ');
    const size_t secondSpace = head.find(' ', firstSpace + 1);
    // For "GET /ok HTTP/1.1" the spaces are at 3 and 7, so 3 characters are taken from position 4:
    // "/ok".
    const std::string target = head.substr(firstSpace + 1, secondSpace - firstSpace - 1);
    {
      std::lock_guard<std::mutex> guard(mutex);
      // Recorded before the answer is sent, with its query, so a test that has its response also
      // finds the target in targets().
      received.push_back(target);
    }
    const std::string textPlain = "Content-Type: text/plain; charset=utf-8\r\n";
    std::pair<std::string, std::string> file;
    bool served = false;
    {
      std::lock_guard<std::mutex> guard(mutex);
      // Without a '?' find gives npos, and substr then keeps the whole target.
      auto found = files.find(target.substr(0, target.find('?')));
      if (found != files.end()) {
        // Copied so that the body is sent without holding the mutex; a slow client would otherwise
        // block the other workers.
        file = found->second;
        served = true;
      }
    }
    if (served) {
      connection.write(response(200, "OK", "Content-Type: " + file.first + "\r\n", file.second));
    } else if (target == "/ok") {
      connection.write(response(200, "OK", textPlain, "hello"));
    } else if (target.compare(0, 8, "/status/") == 0) {
      // Skips the 8 characters of "/status/": "/status/404" gives 404.
      const int status = std::atoi(target.c_str() + 8);
      connection.write(response(status, "Whatever", textPlain, "status " + std::to_string(status)));
    } else if (target == "/chunked") {
      // Written by hand because response would add a Content-Length, which does not belong with
      // chunked encoding.
      connection.write("HTTP/1.1 200 OK\r\n" + textPlain + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
      for (const char* part : {"one", "two", "three"}) {
        pause(50, stopping);
        char size[32];
        // Chunk sizes are hexadecimal: "three" goes out as "5", CRLF, "three", CRLF.
        std::snprintf(size, sizeof(size), "%zx\r\n", std::strlen(part));
        connection.write(std::string(size) + part + "\r\n");
      }
      // The chunk of size zero marks the end of the body.
      connection.write("0\r\n\r\n");
    } else if (target == "/held") {
      connection.write("HTTP/1.1 200 OK\r\n" + textPlain + "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n");
      connection.write("3\r\none\r\n");
      while (!released.load() && !stopping.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      // When the server stops without a release, the final chunk is never sent and the client sees
      // a body cut short.
      if (released.load()) connection.write("3\r\ntwo\r\n5\r\nthree\r\n0\r\n\r\n");
    } else if (target.compare(0, 9, "/slow?ms=") == 0) {
      const int now = ++activeSlow;
      int seen = maxSlow.load();
      // Raises maxSlow to now unless another worker has already stored as much. A failed exchange
      // reloads seen: with now 3 and a 4 stored meanwhile, seen becomes 4 and the loop ends.
      while (now > seen && !maxSlow.compare_exchange_weak(seen, now)) {
      }
      pause(std::atoi(target.c_str() + 9), stopping);
      // Lowered before the response goes out, so a client that starts its next request on
      // receiving this one is not counted as overlapping with it.
      --activeSlow;
      connection.write(response(200, "OK", textPlain, "slow"));
    } else if (target == "/echo") {
      connection.write(response(200, "OK", textPlain, request));
    } else if (target == "/latin1") {
      connection.write(response(200, "OK", "Content-Type: text/plain; charset=iso-8859-1\r\n", "caf\xE9"));
    } else if (target == "/mislabelled") {
      // The explicit length keeps the zero bytes, at the first of which a plain C string would
      // end.
      connection.write(response(200, "OK", textPlain, std::string("\xFF\xFE\x41\x00\x42\x00", 6)));
    } else if (target == "/empty") {
      connection.write(response(200, "OK", textPlain, ""));
    } else if (target == "/truncated") {
      connection.write("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n0123456789");
    } else if (target == "/conflicting-length") {
      // Built by hand, as the one Content-Length from response could not contradict itself.
      connection.write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\nContent-Length: 8901\r\nConnection: close\r\n\r\n" +
                       std::string(8901, 'x'));
    } else if (target == "/repeated-length") {
      connection.write("HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Length: 5, 5\r\nConnection: close\r\n\r\nhello");
    } else if (target == "/gzip") {
      // "hello, decoded" in gzip.
      const std::string body("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff\xcb\x48\xcd\xc9\xc9\xd7\x51\x48\x49\x4d\xce\x4f\x49"
                             "\x4d\x01\x00\x77\xad\xb6\x30\x0e\x00\x00\x00",
                             34);
      // Content-Length here counts the 34 compressed bytes, not the decoded text.
      connection.write(response(200, "OK", textPlain + "Content-Encoding: gzip\r\n", body));
    } else if (target == "/fake-gzip") {
      connection.write(response(200, "OK", textPlain + "Content-Encoding: gzip\r\n", "plain text, not gzip"));
    } else if (target.compare(0, 10, "/redirect/") == 0) {
      const int left = std::atoi(target.c_str() + 10);
      // "/redirect/2" leads to /redirect/1, /redirect/0 and then /ok: three redirects before the
      // 200.
      const std::string next = left <= 0 ? "/ok" : "/redirect/" + std::to_string(left - 1);
      connection.write(response(302, "Found", "Location: " + next + "\r\n", ""));
    } else if (target == "/to-file") {
      connection.write(response(302, "Found", "Location: file:///etc/hostname\r\n", ""));
    } else if (target == "/auth") {
      const std::string expected = "Authorization: Basic " + util::Base64::encode(Data::New("user:secret"));
      // Searches the head only, so credentials in a body do not count.
      if (head.find(expected) != std::string::npos) {
        connection.write(response(200, "OK", textPlain, "welcome"));
      } else {
        connection.write(response(401, "Unauthorized", "WWW-Authenticate: Basic realm=\"test\"\r\n", "denied"));
      }
    } else if (target.compare(0, 7, "/files/") == 0) {
      // A name never given to serveFile.
      connection.write(response(404, "Not Found", textPlain, "no such file"));
    } else {
      connection.write(response(404, "Not Found", textPlain, "no such route"));
    }
  }
  if (connection.ssl) {
    // Tells the client that the TLS stream ended on purpose, so a close is not taken for a cut
    // connection. It has to come before the free and before the worker closes the socket.
    SSL_shutdown(connection.ssl);
    SSL_free(connection.ssl);
  }
}

}  // namespace testing
}  // namespace tarvo
