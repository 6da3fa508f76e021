/*
 * Sets the name through pthreads; does nothing on other systems.
 */
#include "platform/thread_name.h"

#include <pthread.h>

void name_current_thread(const std::string& name)
{
#if defined(__APPLE__)
    pthread_setname_np(name.c_str());
#elif defined(__linux__)
    // A longer name fails with ERANGE.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
#else
    (void)name;
#endif
}
