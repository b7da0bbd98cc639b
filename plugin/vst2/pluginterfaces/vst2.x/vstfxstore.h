#pragma once
// The preset-file records that JUCE's VST3 adapter writes in front of the
// state when its class ids stand in for the VST2 plug-in's, so that hosts can
// swap one build for the other. fst-dev has no such declarations. Included
// inside a namespace: no includes here, and int is 32 bits on our targets.

#if defined(_MSC_VER)
    #pragma pack(push, 8)
#endif

enum
{
    cMagic = 0x43636e4b,           // 'CcnK'
    fMagic = 0x4678436b,           // 'FxCk'
    bankMagic = 0x4678426b,        // 'FxBk'
    chunkPresetMagic = 0x46504368, // 'FPCh'
    chunkBankMagic = 0x46424368    // 'FBCh'
};

struct fxProgram
{
    int chunkMagic;
    int byteSize;
    int fxMagic;
    int version;
    int fxID;
    int fxVersion;
    int numParams;
    char prgName[28];

    union
    {
        float params[1];
        struct
        {
            int size;
            char chunk[1];
        } data;
    } content;
};

struct fxBank
{
    int chunkMagic;
    int byteSize;
    int fxMagic;
    int version;
    int fxID;
    int fxVersion;
    int numPrograms;
    int currentProgram;
    char future[124];

    union
    {
        fxProgram programs[1];
        struct
        {
            int size;
            char chunk[1];
        } data;
    } content;
};

#if defined(_MSC_VER)
    #pragma pack(pop)
#endif
