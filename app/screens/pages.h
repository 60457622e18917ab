#pragma once
// The screens as the root switch shows them, and the table of every page of the signed-in
// frame. This is the one place that knows every screen unit (see screens/page_context.h for how
// to add a page and which screens may use which).
#include "screens/page_context.h"

#include <QStringList>

namespace korvid {

class Session;

// Every page that a sidebar entry can start with, by page key; tests/tst_pages.cpp checks that
// every key the navigation model can give, for every kind of account, has its page here.
const PageTable &screenPages();

// The sign-in screen: SignInPage as the root of its own PageStack, with the registration page
// behind "Create an account".
QWidget *signInScreen(Session &session, QWidget *parent);
// The screen of the second sign-in step.
QWidget *codeScreen(Session &session, QWidget *parent);
// The signed-in frame with every page of the table.
QWidget *signedInScreen(Session &session, QWidget *parent);

} // namespace korvid
