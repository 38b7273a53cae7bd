#include "SignIn.h"

cloud::SignIn::~SignIn() = default;
