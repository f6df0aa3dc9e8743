/*
 * Covers both halves of signing in: the form as drawn, and acceptSignIn, which turns the typed
 * fields into a request or refuses them. The view tests render a SignInView and query the tree by
 * role and name. The submission tests call acceptSignIn directly, without a form.
 */
#include "ui/sign_in_view.h"

#include <gtest/gtest.h>

#include "ui/tests/tree_query.h"

namespace zelk::ui {
namespace {

using testing::findAllByRole;
using testing::findByRole;
using testing::handlerOf;
using testing::textsOf;

TEST(SignInView, OffersEmailAndPasswordAndASignInButtonThatSubmitsTheForm) {
  Element tree = render(SignInView{});

  EXPECT_NE(findByRole(tree, "heading", "Welcome back"), nullptr);
  EXPECT_NE(findByRole(tree, "img", "Zelk waving hello"), nullptr);
  EXPECT_TRUE(findAllByRole(tree, "button").size() == 1) << "no way to hide the window";

  const Element* email = findByRole(tree, "textbox", "Email");
  const Element* password = findByRole(tree, "textbox", "Password");
  ASSERT_NE(email, nullptr);
  ASSERT_NE(password, nullptr);
  EXPECT_EQ(*email->attrText("type"), "email");
  EXPECT_EQ(*email->attrText("name"), "email");
  EXPECT_EQ(*email->attrText("autocomplete"), "username");
  EXPECT_TRUE(email->hasFlag("required"));
  EXPECT_EQ(*password->attrText("type"), "password");
  EXPECT_EQ(*password->attrText("name"), "password");
  EXPECT_EQ(*password->attrText("autocomplete"), "current-password");
  EXPECT_TRUE(password->hasFlag("required"));
  // What was typed belongs to the page: a redraw must not overwrite it.
  EXPECT_EQ(email->attrText("value"), nullptr);
  // A null attribute means that none is written, which differs from an empty value.
  EXPECT_EQ(password->attrText("value"), nullptr);

  const Element* form = findByRole(tree, "form", "Sign in");
  ASSERT_NE(form, nullptr);
  // The handler sits on the form's submit event, and the button's type is what triggers it.
  EXPECT_EQ(handlerOf(*form, "submit"), "onSubmit");
  const Element* submit = findByRole(tree, "button", "Sign in");
  ASSERT_NE(submit, nullptr);
  EXPECT_EQ(*submit->attrText("type"), "submit");
  EXPECT_FALSE(submit->hasFlag("disabled"));
  EXPECT_TRUE(findAllByRole(tree, "alert").empty());
}

TEST(SignInView, ShowsTheTrackersErrorAsAnAlertBetweenFieldsAndButton) {
  Element tree = render(SignInView{.error = "Invalid email or password."});
  auto alerts = findAllByRole(tree, "alert");
  // Must stop the test on a mismatch, since the next line indexes the list.
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].name, "Invalid email or password.");

  auto texts = textsOf(tree);
  // Gives a text's position in reading order, or texts.size() when it is absent, so a missing
  // left-hand text fails the comparison.
  auto at = [&](const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) - texts.begin();
  };
  EXPECT_LT(at("Password"), at("Invalid email or password."));
  EXPECT_LT(at("Invalid email or password."), at("Sign in"));
}

TEST(SignInView, DisablesSignInWhileSubmitting) {
  Element tree = render(SignInView{.submitting = true});
  ASSERT_NE(findByRole(tree, "button", "Sign in"), nullptr);
  EXPECT_TRUE(findByRole(tree, "button", "Sign in")->hasFlag("disabled"));
}

TEST(SignInSubmission, RefusesEmptyFieldsAndAddressesWithoutTheirShape) {
  struct Case {
    const char* name;
    const char* email;
    const char* password;
  };
  // The blank row shows that spaces alone don't count as an address. The address needs exactly one
  // at-sign with text on both sides and no space inside.
  for (const Case& c :
       {Case{"both empty", "", ""}, Case{"no password", "a@b.example", ""},
        Case{"no email", "", "secret"}, Case{"blank email", "   ", "secret"},
        Case{"no at-sign", "ann.example.com", "secret"},
        Case{"no local part", "@example.com", "secret"}, Case{"no domain", "ann@", "secret"},
        Case{"two at-signs", "ann@x@example.com", "secret"},
        Case{"space inside", "ann smith@example.com", "secret"}}) {
    EXPECT_FALSE(acceptSignIn(c.email, c.password).has_value()) << c.name;
  }
}

TEST(SignInSubmission, TrimsTheEmailButSendsThePasswordAsTyped) {
  // Spaces and the tab around the address go, while the password's outer and inner spaces must
  // survive because they may be part of it.
  auto request = acceptSignIn("  ann@example.com \t", "  pass word ");
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->email, "ann@example.com");
  EXPECT_EQ(request->password, "  pass word ");
}

}  // namespace
}  // namespace zelk::ui
