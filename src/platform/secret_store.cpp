/*
 * Hands out a null store where __APPLE__ is not defined.
 */
#include "platform/secret_store.h"

#ifndef __APPLE__
std::shared_ptr<SecretStore> make_platform_secret_store()
{
    return nullptr;
}
#endif
