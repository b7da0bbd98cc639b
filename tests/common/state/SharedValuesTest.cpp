/*
 * Checks how shared, reference-counted values travel through text and through juce::var. A value
 * is wrapped in a var, turned into comma-separated text by a ToText function and read back by the
 * matching FromText function, after which fromVar recovers the typed pointer. Float lists keep
 * their exact bits as base64 behind a count, single numbers keep six significant digits, and an
 * audio buffer leaves just a description. Damaged text has to give a usable object with bounded
 * lists, not a null pointer. The last test covers reference counts, identity and moved samples.
 */
#include "common/state/MicResponse.h"
#include "common/state/RefCountedAudioBuffer.h"
#include "common/state/StorageTextCodec.h"
#include "common/state/VMResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Zo::Products::Qel3::Common::State;

namespace
{
// The returned var takes over the new object by reference count, so callers have nothing to
// delete. The raw pointer serves just to fill the lists first.
juce::var makeMic (std::vector<float> f, std::vector<float> l, std::vector<float> third = {})
{
    auto* mic = new MicResponse();
    mic->frequencies = std::move (f);
    mic->levels = std::move (l);
    mic->thirdColumn = std::move (third);
    return juce::var (mic);
}

MicResponse::Ptr readMic (const juce::String& text)
{
    auto mic = MicResponse::fromVar (micResponseFromText (text));
    // An ASSERT would not compile in a function that returns a value, so a null result is recorded
    // as a failure and still handed to the caller.
    EXPECT_NE (mic, nullptr);
    return mic;
}

VMResponse::Ptr readVm (const juce::String& text)
{
    auto vm = VMResponse::fromVar (vmResponseFromText (text));
    EXPECT_NE (vm, nullptr);
    return vm;
}
} // namespace

TEST (StorageTexts, ExamplesByteForByte)
{
    // Three lists follow one another: frequencies, levels, third column. Each is a count, a comma,
    // the base64 of its floats and a comma, so an empty list shrinks to "0,,".
    EXPECT_EQ (micResponseToText (makeMic ({ 1000.0f }, { 0.5f })), "1,AAB6RA==,1,AAAAPw==,0,");
    EXPECT_EQ (micResponseToText (juce::var (new MicResponse())), "0,,0,,0,");

    // The reference level comes first and the width last, with the two lists between them. The
    // descriptor's pairs are split: both frequencies go in the first list, both levels in the
    // second.
    EXPECT_EQ (vmResponseToText (juce::var (new VMResponse (-3.0f, 1.0f, { { 20.0f, -3.0f }, { 20000.0f, 1.5f } }))),
               "-3,2,AACgQQBAnEY=,2,AABAwAAAwD8=,1,");
    EXPECT_EQ (vmResponseToText (juce::var (new VMResponse())), "0,0,,0,,1,");

    // The AudioBuffer constructor takes channels before samples, while the text names the size
    // before the channels. The rate is printed without needless decimals: 48000, but 44100.5.
    EXPECT_EQ (audioBufferToText (juce::var (new RefCountedAudioBuffer())), "AudioBuffer with SR=0, Size=0, NumCh=0");
    EXPECT_EQ (audioBufferToText (juce::var (new RefCountedAudioBuffer (juce::AudioBuffer<float> (1, 262144), 48000.0))),
               "AudioBuffer with SR=48000, Size=262144, NumCh=1");
    EXPECT_EQ (audioBufferToText (juce::var (new RefCountedAudioBuffer (juce::AudioBuffer<float> (2, 10), 44100.5))),
               "AudioBuffer with SR=44100.5, Size=10, NumCh=2");
}

TEST (StorageTexts, WrongObjectsGiveTheInvalidTexts)
{
    // A real shared object of the wrong type, unlike the empty, number and string vars in the
    // loop. It is a valid VMResponse, so it goes just to the other two functions.
    const juce::var wrongObject (new VMResponse());
    for (const auto& v : { juce::var(), juce::var (3), juce::var ("text") })
    {
        EXPECT_EQ (audioBufferToText (v), "Invalid AudioBuffer");
        EXPECT_EQ (micResponseToText (v), "Invalid MicResponse");
        EXPECT_EQ (vmResponseToText (v), "Invalid VMResponse");
    }
    EXPECT_EQ (micResponseToText (wrongObject), "Invalid MicResponse");
    EXPECT_EQ (audioBufferToText (wrongObject), "Invalid AudioBuffer");

    // The error text may itself be read back. Its first field holds no number, so the count is 0
    // and the lists stay empty.
    const auto mic = readMic ("Invalid MicResponse");
    EXPECT_TRUE (mic->frequencies.empty() && mic->levels.empty() && mic->thirdColumn.empty());

    // Without a width field the width is the default 1, not 0 (which would
    // make the corrected output mono).
    const auto vm = readVm ("Invalid VMResponse");
    EXPECT_EQ (vm->referenceLevel, 0.0f);
    EXPECT_EQ (vm->width, 1.0f);
    EXPECT_TRUE (vm->frequencies.empty() && vm->levels.empty());
    // The first text ends after the levels and gets the default width; the second adds 0.25, which
    // is read although no comma closes it.
    EXPECT_EQ (readVm ("-2,1,AAB6RA==,1,AAAAPw==")->width, 1.0f);
    EXPECT_EQ (readVm ("-2,1,AAB6RA==,1,AAAAPw==,0.25")->width, 0.25f);
}

TEST (StorageTexts, RoundTrips)
{
    const auto emptyMic = readMic ("0,,0,,0,");
    EXPECT_TRUE (emptyMic->frequencies.empty() && emptyMic->levels.empty() && emptyMic->thirdColumn.empty());

    const auto defaultVm = readVm ("0,0,,0,,1,");
    EXPECT_EQ (defaultVm->referenceLevel, 0.0f);
    EXPECT_EQ (defaultVm->width, 1.0f);
    EXPECT_TRUE (defaultVm->frequencies.empty() && defaultVm->levels.empty());

    auto* uneven = new VMResponse();
    // The var owns the object from here on, so the raw pointer stays good for as long as
    // `unevenVar` lives. Three frequencies against two levels show that each list carries its own
    // count.
    juce::var unevenVar (uneven);
    uneven->referenceLevel = 0.123456789f;
    uneven->width = 0.6f;
    uneven->frequencies = { 20.0f, 1000.0f, 20000.0f };
    uneven->levels = { -1.0f, 2.5f };
    const auto back = readVm (vmResponseToText (unevenVar));
    EXPECT_EQ (back->frequencies, uneven->frequencies);
    EXPECT_EQ (back->levels, uneven->levels);
    EXPECT_FLOAT_EQ (back->referenceLevel, 0.123457f); // six significant digits
    // Guards the loss itself: 0.123456789 is written as 0.123457, so the reference level does not
    // return exactly, unlike the list values.
    EXPECT_NE (back->referenceLevel, uneven->referenceLevel);
    EXPECT_FLOAT_EQ (back->width, 0.6f);

    // Exact bit patterns survive, including the awkward ones.
    const std::vector<float> awkward { -0.0f, std::numeric_limits<float>::denorm_min(), 3.4e38f, -1.0e-20f,
                                       std::numeric_limits<float>::infinity(), 1.0f / 3.0f, 12345.678f };
    // Growing the list one float at a time covers the base64 endings: 4 bytes need two padding
    // characters, 8 bytes one, 12 bytes none. The pass with n = 0 covers the empty list.
    for (size_t n = 0; n <= awkward.size(); ++n)
    {
        const std::vector<float> values (awkward.begin(), awkward.begin() + static_cast<long> (n));
        const auto mic = readMic (micResponseToText (makeMic (values, values, values)));
        // Stops the test on a wrong size before the loop indexes the frequencies.
        ASSERT_EQ (mic->frequencies.size(), n);
        for (size_t i = 0; i < n; ++i)
        {
            // Bits are compared because -0.0f == 0.0f holds, so a plain comparison would miss a
            // lost sign.
            EXPECT_EQ (std::bit_cast<uint32_t> (mic->frequencies[i]), std::bit_cast<uint32_t> (values[i]));
            EXPECT_EQ (std::bit_cast<uint32_t> (mic->thirdColumn[i]), std::bit_cast<uint32_t> (values[i]));
        }
    }

    // Audio never comes back from saved state.
    const auto audio = RefCountedAudioBuffer::fromVar (audioBufferFromText ("AudioBuffer with SR=48000, Size=262144, NumCh=1"));
    // The result is an object with no channels and rate 0, even though the text names 48000 Hz and
    // one channel.
    ASSERT_NE (audio, nullptr);
    EXPECT_EQ (audio->buffer.getNumChannels(), 0);
    EXPECT_EQ (audio->buffer.getNumSamples(), 0);
    EXPECT_EQ (audio->sampleRate, 0.0);
}

TEST (StorageTexts, MalformedTexts)
{
    struct Case
    {
        const char* text;
        std::vector<float> frequencies, levels;
    };

    // The count decides the length of a list and the base64 merely fills it. For example, "
    // +2xyz" reads as 2, the payload holds one float, and the list becomes 1000 and 0.
    const Case cases[] = {
        { "4,AAB6RAAAAD8=,0,,0,", { 1000.0f, 0.5f, 0.0f, 0.0f }, {} },  // base64 short: zeros after
        { "1,AAB6RAAAAD8=,0,,0,", { 1000.0f }, {} },                    // base64 long: cut at the count
        { "2,AAB6RA!!AAAAPw==,0,,0,", { 1000.0f, 0.0f }, {} },          // stops at a stranger
        { "  +2xyz,AAB6RA==,1,AAAAPw==", { 1000.0f, 0.0f }, { 0.5f } }, // atoi rules
        { "0,AAB6RA==,1", {}, { 0.0f } },                               // count 0 skips decoding
        { "", {}, {} },
        { ",,,,,,,,,,", {}, {} },
        { "-5,AAB6RA==,-1,AAAAPw==,0,", {}, {} }, // negative counts
        { "abc,AAB6RA==,1,AAAAPw==,0,", {}, { 0.5f } },
        { "0,0,,0,,1,\xe2", {}, {} },                                   // ends in a cut UTF-8 sequence
        { "1,AAB6RA==\xe2\x82,1,AAAAPw==\xf0", { 1000.0f }, { 0.5f } }, // cut sequences end fields
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto mic = readMic (c.text);
        EXPECT_EQ (mic->frequencies, c.frequencies);
        EXPECT_EQ (mic->levels, c.levels);
    }

    // Crafted counts are clamped instead of allocating gigabytes, and a
    // calibration keeps no more points than one may hold, so that the
    // settings file it is written back to stays readable.
    for (const auto* text : { "2147483647,,0,,0,", "99999999999999999999,,0,,0,", "1073741824,AAB6RA==" })
    {
        // 2147483647 is the largest 32-bit int and the twenty nines overflow even 64 bits.
        // 1073741824 floats of four bytes make 4294967296 bytes, a size that wraps to 0 in 32
        // bits.
        SCOPED_TRACE (text);
        const auto mic = readMic (text);
        EXPECT_EQ (mic->frequencies.size(), static_cast<size_t> (MicResponse::maxPoints));
        EXPECT_LT (micResponseToText (juce::var (mic.get())).length(), 100000);
    }
    // This response is held to the codec's general list limit instead of the microphone's
    // maxPoints. The negative second count gives an empty list.
    EXPECT_EQ (readVm ("0,2147483647,,-3,,1,")->frequencies.size(), static_cast<size_t> (StorageTextCodec::maxListCount));
    EXPECT_TRUE (readVm ("0,2147483647,,-3,,1,")->levels.empty());

    // Text after the leading number is ignored, and a list whose fields are absent is empty.
    const auto vm = readVm ("1.5junk,1,AACgQQ==");
    EXPECT_EQ (vm->referenceLevel, 1.5f);
    EXPECT_EQ (vm->frequencies, std::vector<float> { 20.0f });
    EXPECT_TRUE (vm->levels.empty());
}

TEST (StorageTexts, TruncationAndByteFlipsNeverCrash)
{
    const juce::String texts[] = { micResponseToText (makeMic ({ 20.0f, 1000.0f, 20000.0f }, { 1.0f, 2.0f, 3.0f }, { 4.0f })),
                                   vmResponseToText (juce::var (new VMResponse (-3.0f, 0.8f, { { 20.0f, -3.0f }, { 20000.0f, 1.5f } }))) };

    // The fixed seed makes a failing trial repeat on the next run.
    juce::Random random (7);
    for (const auto& text : texts)
    {
        // Runs up to and including the full length, so the empty and the uncut text are tried too.
        // Both parsers get both texts and so also meet the other type's field order.
        for (int length = 0; length <= text.length(); ++length)
        {
            const auto cut = text.substring (0, length);
            EXPECT_LE (MicResponse::fromVar (micResponseFromText (cut))->frequencies.size(), 3u);
            EXPECT_LE (VMResponse::fromVar (vmResponseFromText (cut))->levels.size(), 3u);
        }

        for (int trial = 0; trial < 2000; ++trial)
        {
            auto bytes = text.toStdString();
            // One byte becomes some value from 0 to 255, which can break the UTF-8 or change a
            // count: "3,AA" with its comma turned into 5 reads as 35. Hence the bound below is the
            // codec's limit and not 3.
            bytes[static_cast<size_t> (random.nextInt (static_cast<int> (bytes.size())))] = static_cast<char> (random.nextInt (256));
            const auto flipped = juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size()));
            EXPECT_LE (MicResponse::fromVar (micResponseFromText (flipped))->frequencies.size(),
                       static_cast<size_t> (StorageTextCodec::maxListCount));
            EXPECT_NE (VMResponse::fromVar (vmResponseFromText (flipped)), nullptr);
        }
    }
}

TEST (StorageTexts, GeneralNumberFormat)
{
    using StorageTextCodec::formatGeneral;
    // Six significant digits, with an exponent once the decimal exponent reaches 6 or falls below
    // -4: 0.0001234567 stays plain, a tenth of it does not.
    EXPECT_EQ (formatGeneral (0.5), "0.5");
    EXPECT_EQ (formatGeneral (-3.0), "-3");
    EXPECT_EQ (formatGeneral (1234567.0), "1.23457e+06");
    EXPECT_EQ (formatGeneral (0.0001234567), "0.000123457");
    EXPECT_EQ (formatGeneral (0.00001234567), "1.23457e-05");
    EXPECT_EQ (formatGeneral (0.0), "0");
}

TEST (SharedValues, ConstructionAndSharing)
{
    const VMResponseDescriptor descriptor (57.0f, 0.5f, { { 20.0f, 1.0f }, { 40.0f, 2.0f }, { 80.0f, 3.0f } });
    VMResponse::Ptr vm (new VMResponse (descriptor));
    EXPECT_EQ (vm->getReferenceCount(), 1);
    EXPECT_EQ (vm->referenceLevel, 57.0f);
    EXPECT_EQ (vm->width, 0.5f);
    EXPECT_EQ (vm->frequencies, (std::vector<float> { 20.0f, 40.0f, 80.0f }));
    EXPECT_EQ (vm->levels, (std::vector<float> { 1.0f, 2.0f, 3.0f }));
    EXPECT_EQ (descriptor.pairs.size(), 3u);

    {
        juce::var held (vm.get());
        juce::var copy (held);
        // The three owners are `vm`, `held` and `copy`; copying a var shares the object instead of
        // cloning it.
        EXPECT_EQ (vm->getReferenceCount(), 3);
        EXPECT_EQ (VMResponse::fromVar (copy), vm);
        EXPECT_TRUE (held == copy);
        // Vars holding objects compare by identity, so a separate object is unequal. Asking for
        // another type, as below, gives null instead of a wrong cast.
        EXPECT_FALSE (held == juce::var (new VMResponse()));
        EXPECT_EQ (MicResponse::fromVar (held), nullptr);
    }
    EXPECT_EQ (vm->getReferenceCount(), 1);

    juce::AudioBuffer<float> audio (2, 64);
    audio.setSample (1, 63, 0.25f);
    // Taken before the move, since `audio` gives up its storage there. An equal address afterwards
    // shows that the samples stayed where they were.
    const auto* data = audio.getReadPointer (1);
    RefCountedAudioBuffer::Ptr moved (new RefCountedAudioBuffer (std::move (audio), 44100.0));
    EXPECT_EQ (moved->buffer.getReadPointer (1), data); // moved, not copied
    EXPECT_EQ (moved->buffer.getSample (1, 63), 0.25f);
    EXPECT_EQ (moved->sampleRate, 44100.0);
}
