// A stand-in for an ECU supplier's seed-key library. Each variant is this file built with other
// definitions: which entry points it exports and how it misbehaves.
//   SEEDKEY_EX / SEEDKEY_EX_OPT  export GenerateKeyEx / GenerateKeyExOpt
//   SEEDKEY_KEY_LENGTH=n         report n key bytes whatever the seed length
//   SEEDKEY_FAIL_WITH_LEVEL      return the security level as the result code
//
// Known algorithms: GenerateKeyEx gives seed[i] ^ (0x50 + level); GenerateKeyExOpt gives
// seed[i] ^ options[0] ^ 0xA0 (options[0] is 0 for empty options).


#if defined(SEEDKEY_EX) || defined(SEEDKEY_EX_OPT)
namespace {

int finish(const unsigned char* seed, unsigned int seedLength, unsigned int level, unsigned char mask,
           unsigned char* key, unsigned int keyBufferSize, unsigned int* keyLength)
{
#ifdef SEEDKEY_FAIL_WITH_LEVEL
    if (level != 0)
        return int(level);
#else
    (void)level;
#endif
    if (seedLength > keyBufferSize)
        return 1;
    for (unsigned int i = 0; i < seedLength; ++i)
        key[i] = static_cast<unsigned char>(seed[i] ^ mask);
#ifdef SEEDKEY_KEY_LENGTH
    *keyLength = SEEDKEY_KEY_LENGTH;
#else
    *keyLength = seedLength;
#endif
    return 0;
}

} // namespace
#endif

extern "C" {

#ifdef SEEDKEY_EX
__attribute__((visibility("default"))) int GenerateKeyEx(const unsigned char* seed, unsigned int seedLength,
                                                         unsigned int level, const char* variant,
                                                         unsigned char* key, unsigned int keyBufferSize,
                                                         unsigned int* keyLength)
{
    if (variant == nullptr || variant[0] != '\0')
        return 3;
    return finish(seed, seedLength, level, static_cast<unsigned char>(0x50 + level), key, keyBufferSize, keyLength);
}
#endif

#ifdef SEEDKEY_EX_OPT
__attribute__((visibility("default"))) int GenerateKeyExOpt(const unsigned char* seed, unsigned int seedLength,
                                                            unsigned int level, const char* variant,
                                                            const char* options, unsigned char* key,
                                                            unsigned int keyBufferSize, unsigned int* keyLength)
{
    if (variant == nullptr || variant[0] != '\0' || options == nullptr)
        return 3;
    const unsigned char mask = static_cast<unsigned char>(static_cast<unsigned char>(options[0]) ^ 0xA0);
    return finish(seed, seedLength, level, mask, key, keyBufferSize, keyLength);
}
#endif

#if !defined(SEEDKEY_EX) && !defined(SEEDKEY_EX_OPT)
__attribute__((visibility("default"))) int SomethingElse()
{
    return 0;
}
#endif
}
