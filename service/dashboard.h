#pragma once
// A small web page for managers: today's sessions of every account and the corrections that
// wait for review. Signed in with a manager's or admin's e-mail and password; the access token
// lives in an HttpOnly, SameSite=Strict cookie.
#include "service/router.h"
#include "service/store.h"

#include <boost/asio/awaitable.hpp>

namespace zelk::service {

boost::asio::awaitable<HttpAnswer> handleDashboard(Api& api, Store& store, HttpExchange request);

}  // namespace zelk::service
