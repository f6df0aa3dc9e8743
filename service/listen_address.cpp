/*
 * Turns a HOST:PORT text into a checked address, and later judges by that address whether a
 * request's Host header means this listener. Both reject a malformed text through their return
 * value, without throwing.
 */
#include "service/listen_address.h"

#include <boost/asio/ip/address.hpp>

#include <cctype>

namespace zelk::service {

std::optional<ListenAddress> parseListenAddress(const std::string& text) {
  // The last colon divides, so "[::1]:4000" gives the host "[::1]" and the port "4000".
  auto colon = text.rfind(':');
  if (colon == std::string::npos) return std::nullopt;
  std::string host = text.substr(0, colon);
  std::string port = text.substr(colon + 1);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
    host = host.substr(1, host.size() - 2);
  if (host == "localhost") host = "127.0.0.1";
  // Five digits at most keep stoul from overflowing; 99999 still gets through to the range check.
  if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  unsigned long n = std::stoul(port);
  if (n > 65535) return std::nullopt;
  boost::system::error_code ec;
  auto address = boost::asio::ip::make_address(host, ec);
  if (ec) return std::nullopt;
  return ListenAddress{address.to_string(), static_cast<std::uint16_t>(n), address.is_loopback()};
}

bool isOwnHost(std::string_view header, const ListenAddress& listening) {
  std::string_view host = header, port;
  if (host.starts_with('[')) {
    auto close = host.find(']');
    if (close == std::string_view::npos) return false;
    port = host.substr(close + 1);
    host = host.substr(1, close - 1);
    if (!port.empty() && !port.starts_with(':')) return false;
  } else if (auto colon = host.find(':'); colon != std::string_view::npos) {
    port = host.substr(colon);
    host = host.substr(0, colon);
  }
  // The port must be a colon and digits, but its number is not compared with the listener's.
  if (!port.empty() &&
      (port.size() < 2 || port.find_first_not_of("0123456789", 1) != std::string_view::npos))
    return false;
  std::string name(host);
  for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name == "localhost") return true;
  boost::system::error_code ec;
  auto address = boost::asio::ip::make_address(name, ec);
  if (ec) return false;
  auto own = boost::asio::ip::make_address(listening.host, ec);
  if (ec) return false;
  // Compares parsed addresses, so different spellings of one IPv6 address are equal.
  return address.is_loopback() || address == own || own.is_unspecified();
}

}  // namespace zelk::service
