// The request behind a local page's XMLHttpRequest of one of its own files.
//
// A local page's files are read through the application's file system,
// beneath the root of their storage (paths that climb out and links that
// lead out are refused there), never handed to the HTTP request as file
// URLs, which would read any file of the machine. The request speaks the
// framework request's interface and sequences (AbstractXMLHttpRequest.h),
// as a file read by the HTTP request does: open, then for an asynchronous
// send on a later turn of the main loop load start, the "headers" (ready
// state 2, the file's size as the total), the body in one chunk, and
// completion with status 200; a file that cannot be read fails with the
// file system's reason and status 0. A synchronous send reads at once and
// reports completion or failure before it returns. A file larger than the
// request's response limit (setMaxResponseBytes) is not read: it fails as
// a response past the limit does, with status 0. There are no response
// headers; request headers, body, credentials and time-out are ignored.
//
// The output file (mirethSetOutputFile) is written through the file system
// too: setOutputTarget names it by storage and path; the body goes there
// (atomically) once read, and an asynchronous request keeps it in memory
// only when asked.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tarvo/io/FileSystem.h"
#include "tarvo/net/AbstractXMLHttpRequest.h"

namespace tarvo {
namespace js {

class LocalFileRequest : public net::AbstractXMLHttpRequest {
 public:
  // Reads the paths it is opened with beneath the root of storage.
  explicit LocalFileRequest(io::FileSystem::StorageType storage) : storage(storage) {}

  io::FileSystem::StorageType getStorage() const { return storage; }
  // The file the body goes to, beneath the root of type; an empty path
  // writes none.
  void setOutputTarget(io::FileSystem::StorageType type, const std::string& path);

  // The url is a path relative to the storage's root.
  void open(const std::string& method, const std::string& url, bool async, const std::string& user,
            const std::string& password) override;
  void send(const SPData& body) override;
  void abort() override;
  std::string getResponseText(StringEncoding* encoding, bool clearBuffer) override;
  SPData getResponseData(bool clearBuffer) override;
  std::string getResponseHeader(const std::string&) const override { return std::string(); }
  std::string getAllResponseHeaders() const override { return std::string(); }
  int32_t getStatus() const override { return received ? 200 : 0; }

 private:
  // Reads the file into data; the error of a file that cannot be read or an
  // output file that cannot be written.
  SPError read(SPData& data);
  void runAsync(uint64_t transfer);

  const io::FileSystem::StorageType storage;
  io::FileSystem::StorageType outputType = io::FileSystem::TEMPORARY_STORAGE;
  std::string outputPath;
  // Counts opens, sends and aborts, so that a step notices that a listener
  // replaced or ended the transfer it belongs to.
  uint64_t generation = 0;
  bool pending = false;
  bool received = false;
  SPData body;
};

}  // namespace js
}  // namespace tarvo
