/*
 * Checks readBoundedValueTree against JUCE's binary ValueTree format from three sides: a tree
 * written by JUCE has to read back equal, hand-made damaged blobs have to give an invalid tree
 * without large allocations, and a real blob has to be survived when cut or altered. The hand-made
 * blobs are written field by field in the order a reader consumes them: type name, property count,
 * properties, child count, children. A property is a name, a length and a value whose first byte
 * marks its type, so that byte counts towards the length.
 */
#include "toolkit/core/BoundedValueTree.h"
#include "tests/support/AllocationGuard.h"

#include <gtest/gtest.h>

#include <functional>

using Zo::Pim::readBoundedValueTree;

namespace
{
juce::MemoryBlock blobOf (const std::function<void (juce::MemoryOutputStream&)>& write)
{
    juce::MemoryBlock block;
    {
        // The inner scope ends the stream before the block is returned: the stream grows the block
        // ahead of what is written, and its destructor trims it to the written length.
        juce::MemoryOutputStream out (block, false);
        write (out);
    }
    return block;
}

juce::ValueTree read (const juce::MemoryBlock& blob) { return readBoundedValueTree (blob.getData(), blob.getSize()); }

juce::ValueTree sampleTree()
{
    // One property for each kind of value under test, nested arrays and a two-byte UTF-8 character
    // included, plus children that have children. A kind of value missing here is missing from the
    // truncation and byte-flip test too.
    juce::ValueTree tree ("Root");
    tree.setProperty ("int", 42, nullptr);
    // The cast binds before the shift, so the shift is done in 64 bits and the value does not fit
    // a 32-bit int.
    tree.setProperty ("big", (juce::int64) 1 << 40, nullptr);
    tree.setProperty ("double", -2.5, nullptr);
    tree.setProperty ("yes", true, nullptr);
    tree.setProperty ("no", false, nullptr);
    tree.setProperty ("text", juce::String (juce::CharPointer_UTF8 ("R\xc3\xb6om 9")), nullptr);
    tree.setProperty ("bytes", juce::MemoryBlock ("abc", 3), nullptr);
    tree.setProperty ("list", juce::Array<juce::var> { 1, "two", juce::Array<juce::var> { 3.0 } }, nullptr);
    for (int i = 0; i < 3; ++i)
    {
        juce::ValueTree child ("Child");
        child.setProperty ("index", i, nullptr);
        child.appendChild (juce::ValueTree ("Grandchild"), nullptr);
        tree.appendChild (child, nullptr);
    }
    return tree;
}

// A level takes five bytes: two for the name with its zero, one for the count 0, two for the count
// 1. So 40000 levels make a blob of about 200 KB that is well-formed apart from its depth.
void writeNested (juce::MemoryOutputStream& out, int levels)
{
    // Each level: its type, no properties, one child; the last none.
    for (int i = 0; i < levels; ++i)
    {
        out.writeString ("a");
        out.writeCompressedInt (0);
        out.writeCompressedInt (i + 1 < levels ? 1 : 0);
    }
}
} // namespace

TEST (BoundedValueTree, ReadsWhatJuceWritesLikeJuceDoes)
{
    const auto tree = sampleTree();
    juce::MemoryBlock blob;
    {
        juce::MemoryOutputStream out (blob, false);
        tree.writeToStream (out);
    }
    // This local hides the helper of the same name, hence the direct call.
    const auto read = readBoundedValueTree (blob.getData(), blob.getSize());
    EXPECT_TRUE (read.isEquivalentTo (tree)) << read.toXmlString();
    EXPECT_TRUE (read.isEquivalentTo (juce::ValueTree::readFromData (blob.getData(), blob.getSize())));

    // Trailing bytes are ignored, as JUCE ignores them.
    blob.append ("xyz", 3);
    EXPECT_TRUE (readBoundedValueTree (blob.getData(), blob.getSize()).isEquivalentTo (tree));
}

TEST (BoundedValueTree, DamagedBlobsGiveAnInvalidTreeWithoutRecursingOrAllocatingWhatTheyDeclare)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock blob;
        bool valid;
    };

    const Case cases[] = {
        { "empty", {}, false },
        { "nested 32 deep", blobOf ([] (auto& out) { writeNested (out, 32); }), true },
        { "nested 33 deep", blobOf ([] (auto& out) { writeNested (out, 33); }), false },
        // JUCE's reader recurses once per level: this overflowed the stack.
        { "nested 40000 deep", blobOf ([] (auto& out) { writeNested (out, 40000); }), false },
        // JUCE's reader looped 2^31 - 1 times over this for a minute.
        { "2^31 - 1 properties in 24 bytes", blobOf ([] (auto& out) {
              out.writeString ("Root");
              out.writeCompressedInt (0x7fffffff);
              out.writeString ("k");
              out.writeCompressedInt (0);
              out.writeString ("k");
          }),
          false },
        { "2^31 - 1 children", blobOf ([] (auto& out) {
              out.writeString ("Root");
              out.writeCompressedInt (0);
              out.writeCompressedInt (0x7fffffff);
          }),
          false },
        { "negative property count", blobOf ([] (auto& out) {
              out.writeString ("Root");
              out.writeCompressedInt (-1);
          }),
          false },
        { "binary value declaring 2 GB", blobOf ([] (auto& out) {
              out.writeString ("Root");
              out.writeCompressedInt (1);
              out.writeString ("b");
              out.writeCompressedInt (0x7fffffff);
              out.writeByte (8);
          }),
          false },
        { "array declaring 2^31 - 1 items", blobOf ([] (auto& out) {
              out.writeString ("Root");
              out.writeCompressedInt (1);
              out.writeString ("l");
              // The length 6 is exact: one marker byte plus five for the compressed count (a size
              // byte and four value bytes). Only the item count is a lie, so a check of the length
              // alone would not catch it.
              out.writeCompressedInt (6);
              out.writeByte (7);
              out.writeCompressedInt (0x7fffffff);
          }),
          false },
        { "arrays nested 40000 deep", blobOf ([] (auto& out) {
              out.writeString ("Root");
              out.writeCompressedInt (1);
              out.writeString ("l");
              for (int i = 0; i < 40000; ++i)
              {
                  // Marker plus a two-byte count make 3, so each length covers just its own
                  // array's header and not the arrays nested in it.
                  out.writeCompressedInt (3);
                  out.writeByte (7);
                  out.writeCompressedInt (1);
              }
          }),
          false },
        { "compressed int of 5 bytes", blobOf ([] (auto& out) {
              out.writeString ("Root");
              out.writeByte (5);
          }),
          false },
        { "type without its zero", blobOf ([] (auto& out) { out.write ("Root", 4); }), false },
        { "empty property name", blobOf ([] (auto& out) {
              out.writeString ("Root");
              out.writeCompressedInt (1);
              out.writeString ("");
              // A zero-length value and no children: apart from the empty name this blob is
              // well-formed.
              out.writeCompressedInt (0);
              out.writeCompressedInt (0);
          }),
          false },
        // JUCE's string functions read past a cut UTF-8 sequence.
        { "text value ending in a cut UTF-8 sequence", blobOf ([] (auto& out) {
              out.writeString ("Root");
              out.writeCompressedInt (1);
              out.writeString ("t");
              out.writeCompressedInt (3);
              out.writeByte (5);
              // 0xe2 opens a three-byte sequence, but the string's zero follows at once.
              out.write ("\xe2\0", 2);
              out.writeCompressedInt (0);
          }),
          false },
        { "type name that is not UTF-8", blobOf ([] (auto& out) { out.write ("R\xff\xfe\0\0\0", 6); }), false },
        { "unknown value type skipped", blobOf ([] (auto& out) {
              out.writeString ("Root");
              out.writeCompressedInt (1);
              out.writeString ("x");
              out.writeCompressedInt (3);
              out.write ("\x63zz", 3);
              // This count is found only if the reader skips exactly the three declared bytes of
              // the unknown value.
              out.writeCompressedInt (0);
          }),
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Set up after the blob was built, so that the blob's own memory is not counted. The bound
        // grows with the blob, not with the sizes declared in it.
        Zo::Testing::AllocationGuard guard;
        const auto tree = read (c.blob);
        EXPECT_EQ (tree.isValid(), c.valid);
        EXPECT_LE (guard.largest(), 64u * 1024u + c.blob.getSize());
    }
}

TEST (BoundedValueTree, EveryTruncationAndByteFlipOfARealBlobIsSafe)
{
    juce::MemoryBlock blob;
    {
        juce::MemoryOutputStream out (blob, false);
        sampleTree().writeToStream (out);
    }
    const auto* bytes = static_cast<const uint8_t*> (blob.getData());
    // The full length is left out, as it is valid. A shorter cut always lacks something, because
    // the blob ends with the child count of the last grandchild. At n = 0 the vector is empty and
    // may pass a null pointer.
    for (size_t n = 0; n < blob.getSize(); ++n)
    {
        std::vector<uint8_t> cut (bytes, bytes + n); // its own allocation: a read past it is seen
        EXPECT_FALSE (readBoundedValueTree (cut.data(), cut.size()).isValid()) << n;
    }

    // The fixed seed makes a failing trial repeatable.
    juce::Random random (11);
    std::vector<uint8_t> flipped (bytes, bytes + blob.getSize());
    for (int trial = 0; trial < 5000; ++trial)
    {
        const auto i = (size_t) random.nextInt ((int) flipped.size());
        const auto was = flipped[i];
        flipped[i] = (uint8_t) random.nextInt (256);
        // The result is not checked, since a changed byte may still give a valid tree, for example
        // another int value. The test is that the call returns without a bad access.
        readBoundedValueTree (flipped.data(), flipped.size());
        // Put back, so that a trial differs from the real blob in one byte at most.
        flipped[i] = was;
    }
}
