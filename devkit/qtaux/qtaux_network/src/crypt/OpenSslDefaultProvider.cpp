#include "crypt/OpenSslDefaultProvider.h"

#include <QDebug>

#include <openssl/provider.h>

#include <cstdlib>
#include <mutex>

namespace {

OSSL_PROVIDER *openSslDefaultProviderHandle = nullptr;

void unloadOpenSslDefaultProvider()
{
    OSSL_PROVIDER_unload(openSslDefaultProviderHandle);
    openSslDefaultProviderHandle = nullptr;
}

} // namespace

bool OpenSslDefaultProvider::ensureLoaded()
{
    static std::once_flag onceFlag;
    std::call_once(onceFlag, [] {
        openSslDefaultProviderHandle = OSSL_PROVIDER_load(nullptr, "default");
        if (openSslDefaultProviderHandle == nullptr) {
            qCritical() << "Failed to load the OpenSSL default provider.";
            return;
        }
        // OpenSSL registered its own clean-up at exit when it initialised, before this; exit
        // handlers run in reverse order, so the handle is released before the library goes.
        std::atexit(unloadOpenSslDefaultProvider);
    });
    return openSslDefaultProviderHandle != nullptr;
}
