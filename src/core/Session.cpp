/*
 * Sign-in resets the report options but not the query; sign-out clears the user and the flag and
 * keeps both.
 */
#include "core/Session.h"

void Session::signIn(const UserProfile& user) {
    m_user = user;
    m_signedIn = true;
    m_reportOptions = ReportOptions{};
}

void Session::signOut() {
    m_user = UserProfile{};
    m_signedIn = false;
}
