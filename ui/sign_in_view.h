#pragma once

// The sign-in view: e-mail and password on a yellow scene. The entries are left to the page
// (the tree never sets their values), so what the user typed survives every redraw and a
// failed attempt.

#include <optional>
#include <string>
#include <string_view>

#include "ui/element.h"

namespace zelk::ui {

// Handlers: "onSubmit" on the form's submit event, whose fields are "email" and "password".
struct SignInView {
  std::optional<std::string> error{};  // the tracker's last failure text
  bool submitting = false;             // a sign-in started here is in flight
};

Element render(const SignInView& view);

struct SignInRequest {
  std::string email{};     // without leading or trailing white space
  std::string password{};  // exactly as typed
};

// What a submission sends, or nothing when it must be refused: an empty field, or an e-mail
// that is not local part, "@", domain. The page refuses these too; this is the engine's own
// check before anything reaches the tracker.
std::optional<SignInRequest> acceptSignIn(std::string_view email, std::string_view password);

}  // namespace zelk::ui
