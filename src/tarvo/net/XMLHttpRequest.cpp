/*
 * Finds the platform's request class by its registered name, makes an instance and hands it out as
 * the abstract request type; also turns HTTP status codes into names. New goes through three
 * steps, lookup, loading and type check, and each failure it tests for surfaces as an
 * IllegalStateException with its own message, so a caller has one type to catch. No state is kept
 * here between calls.
 */
#include "tarvo/net/XMLHttpRequest.h"

#include "tarvo/Class.h"
#include "tarvo/Exception.h"
#include "tarvo/net/AbstractXMLHttpRequest.h"
#include "tarvo/util/StringUtils.h"

namespace tarvo {
namespace net {

// The platform layer has to register under exactly this text: it is looked up at run time, so a
// mismatch shows only when New throws, not when building.
const char* const XMLHttpRequest::PLATFORM_CLASS_NAME = "tarvo::net::PlatformXMLHttpRequest";

// The platform layer sits above this library: its request class is found by
// name, so nothing here links against it. Where the platform keeps its
// transfers in a module, the first request loads it.
SPXMLHttpRequest XMLHttpRequest::New() {
  // Asked before forName so that an unregistered class and a class that fails to load give
  // different messages.
  if (!Class::canFind(PLATFORM_CLASS_NAME)) {
    VREK_THROW(IllegalStateException, std::string("No platform layer has registered an HTTP request class ('") +
                                          PLATFORM_CLASS_NAME + "'): requests cannot be made");
  }
  SPClass found;
  try {
    // A name that can be found may still fail to load; the loader's own text is appended so that
    // the reason is not lost.
    found = Class::forName(PLATFORM_CLASS_NAME);
  } catch (const ClassNotFoundException& e) {
    VREK_THROW(IllegalStateException,
               std::string("The platform's HTTP request class could not be loaded: ") + e.what());
  }
  // The cast yields null when the instance is not an AbstractXMLHttpRequest, so a wrong class
  // under the right name is reported here rather than failing in a later call.
  const SPXMLHttpRequest request = std::dynamic_pointer_cast<AbstractXMLHttpRequest>(found->newInstance());
  if (!request) {
    VREK_THROW(IllegalStateException,
               std::string("The class registered as '") + PLATFORM_CLASS_NAME + "' does not make HTTP requests");
  }
  return request;
}

std::string statusCodeToString(int32_t code) {
  switch (code) {
    case 100: return "CONTINUE";
    case 101: return "SWITCHING_PROTOCOLS";
    case 200: return "OK";
    case 201: return "CREATED";
    case 202: return "ACCEPTED";
    case 203: return "NONAUTHORITATIVE";
    case 204: return "NO_CONTENT";
    case 205: return "RESET_CONTENT";
    case 206: return "PARTIAL_CONTENT";
    case 300: return "MULTIPLE_CHOICES";
    case 301: return "MOVED_PERMANENTLY";
    case 302: return "FOUND";
    case 303: return "SEE_OTHER";
    case 304: return "NOT_MODIFIED";
    case 305: return "USEPROXY";
    case 307: return "TEMPORARY_REDIRECT";
    case 400: return "BAD_REQUEST";
    case 401: return "UNAUTHORIZED";
    case 402: return "PAYMENT_REQUIRED";
    case 403: return "FORBIDDEN";
    case 404: return "NOT_FOUND";
    case 405: return "METHOD_NOT_ALLOWED";
    case 406: return "NOT_ACCEPTABLE";
    case 407: return "PROXY_AUTHENTICATION_REQUIRED";
    case 408: return "REQUEST_TIMEOUT";
    case 409: return "CONFLICT";
    case 410: return "GONE";
    case 411: return "LENGTH_REQUIRED";
    case 412: return "PRECONDITION_FAILED";
    case 413: return "REQUESTENTITYTOOLARGE";
    case 414: return "REQUESTURITOOLONG";
    case 415: return "UNSUPPORTEDMEDIATYPE";
    case 416: return "REQUESTED_RANGE_NOT_SATISFIABLE";
    case 417: return "EXPECTATION_FAILED";
    case 500: return "INTERNAL_SERVER_ERROR";
    case 501: return "NOT_IMPLEMENTED";
    case 502: return "BAD_GATEWAY";
    case 503: return "SERVICE_UNAVAILABLE";
    case 504: return "GATEWAY_TIMEOUT";
    case 505: return "VERSION_NOT_SUPPORTED";
    // Codes without a case, such as 306, 418 or 0, still give a non-empty text that carries the
    // number: "STATUS_CODE 418".
    default: return util::StringUtils::format("STATUS_CODE %d", code);
  }
}

}  // namespace net
}  // namespace tarvo
