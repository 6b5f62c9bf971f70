#pragma once

// OpenSSL's "default" provider, loaded explicitly once per process before the first cipher
// context or certificate work that needs it. Safe to call from any thread; later calls return
// at once. The provider stays loaded until the process exits.
class OpenSslDefaultProvider
{
public:
    // Loads the provider on the first call; returns whether it is loaded.
    static bool ensureLoaded();
};
