#include "SignIn.h"

cloud::SignIn::~SignIn() = default;

bool cloud::SignIn::checksPassword() const
{
    return true;
}
