/*
 * Draws the sign-in form and checks what it submits. render names the inputs "email" and
 * "password", the field names a submission is read by, and acceptSignIn turns those two texts into
 * a request or refuses them. The two share no state, so the check does not depend on what the page
 * enforced.
 */
#include "ui/sign_in_view.h"

#include <algorithm>

#include "ui/blocks.h"

namespace zelk::ui {
namespace {

// The input sits inside its label, which ties the caption to it without an id.
Element field(const std::string& caption, Element input) {
  return el("label", "field").add(span("field__caption", caption), std::move(input));
}

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Returns a view into the caller's text, not a copy, so it is valid only as long as that text is.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool looksLikeEmail(std::string_view text) {
  auto at = text.find('@');
  // npos is tested first because npos + 1 would wrap to 0. "ann@" is refused since its "@" is at 3
  // and 3 + 1 is the size; "a@b" passes.
  if (at == std::string_view::npos || at == 0 || at + 1 == text.size()) return false;
  if (text.find('@', at + 1) != std::string_view::npos) return false;
  return std::none_of(text.begin(), text.end(), isSpace);
}

}  // namespace

Element render(const SignInView& view) {
  Element email = el("input", "field__input")
                      .attr("type", "email")
                      .attr("name", "email")
                      .attr("autocomplete", "username")
                      .attr("autocapitalize", "off")
                      .attr("spellcheck", "false")
                      .flag("required", true)
                      // Typing starts here as soon as the view is up.
                      .flag("autofocus", true);
  Element password = el("input", "field__input")
                         .attr("type", "password")
                         .attr("name", "password")
                         .attr("autocomplete", "current-password")
                         .flag("required", true);
  Element submit = el("button", "btn btn--primary btn--block")
                       .attr("type", "submit")
                       .disabled(view.submitting)
                       .add(span("btn__text", "Sign in"));

  Element form = el("form", "signin-form")
                     .label("Sign in")
                     .handle("submit", "onSubmit")
                     .add(field("Email", std::move(email)), field("Password", std::move(password)));
  // The button is added after this, so an error stands between the fields and the button.
  if (view.error) form.add(errorLine(*view.error));
  form.add(std::move(submit));

  return scene(Theme::Yellow, false, "sign-in")
      .add(topBar({}), greeting(std::nullopt, "Welcome back"),
           hero(illustration("waving", 90), true), sheet().add(std::move(form)));
}

std::optional<SignInRequest> acceptSignIn(std::string_view email, std::string_view password) {
  std::string_view address = trimmed(email);
  // Only the address is trimmed. A password made of spaces counts as filled in and is passed on
  // unchanged.
  if (address.empty() || password.empty() || !looksLikeEmail(address)) return std::nullopt;
  return SignInRequest{std::string(address), std::string(password)};
}

}  // namespace zelk::ui
