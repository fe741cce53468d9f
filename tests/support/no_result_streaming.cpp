// The name look-up GoogleTest's result streaming (--gtest_stream_result_to)
// would make, in the static test programs of the cross build: that
// streaming is never used there, and the C library's own look-up makes
// every static program that links it warn that it needs the shared
// libraries at run time. The look-up fails, as for a host not found.
#include <netdb.h>

extern "C" int getaddrinfo(const char* /*node*/, const char* /*service*/,
                           const struct addrinfo* /*hints*/, struct addrinfo** result) {
    *result = nullptr;
    return EAI_FAIL;
}

extern "C" void freeaddrinfo(struct addrinfo* /*info*/) {}
