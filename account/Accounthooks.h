#pragma once
// Plugs the account layer into the main window: the login step of FormCreate, the news line's
// timer, the update-log window. Call once, before TForm1::FormCreate.
#include "account/UserDb.h"

class TForm1;

void InstallAccountHooks(TForm1 &form, const TUserDbSettings &db);
// True once a sign-in succeeded (false when the login dialog was closed).
bool SignedIn(TForm1 &form);
