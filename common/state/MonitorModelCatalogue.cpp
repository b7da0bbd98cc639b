/*
 * Holds a fixed table of speaker models and offers it in two forms: parsed rows keyed by Uuid for
 * lookups, and plain text lists of ids and image names. Both forms walk the same table in the same
 * order, so position n means the same model in each of them. The text ids are made straight from
 * the table's characters and have to equal what formatSpeakerId writes for the parsed id. Text
 * coming in goes through parseSpeakerId, and an id that matches no row ends up at row 0 in
 * findMonitorModel.
 */
#include "common/state/MonitorModelCatalogue.h"

#include <cctype>
#include <string_view>

namespace Zo::Products::Qel3::Common::State
{

namespace
{

    // Plain character pointers let the table be a compile-time constant; Uuid and String objects
    // are made from it only on request.
    struct CatalogueRow
    {
        const char* id;
        const char* imagePath;
    };

    // The order carries meaning. A new first row changes the default model, and a row inserted
    // further down shifts the index monitorModelIndex gives for the rows after it. A changed id
    // makes measurements stored under the old one fall back to the default row.
    constexpr CatalogueRow catalogueRows[] = {
        { "a5f7a6ca-a12b-4b50-ac39-7a3d56806e18", "Images/Monitor_Models/Ostra MicroMonitor.png" },
        { "1f6f553e-51a1-402a-93c6-ae298fb151ff", "Images/Monitor_Models/Ostra_MTM.png" },
        { "6c07e89a-e195-472d-b327-93538a56f75e", "Images/Monitor_Models/Orbin_k4C_rev.png" },
        { "84f7dbe1-8b70-4bb7-a4b5-2795111f0433", "Images/Monitor_Models/Tarvel.png" },
        { "d28f341a-5592-430b-ada9-ceda643bb192", "Images/Monitor_Models/KESTRA TWIN.png" },
        { "bc649436-16b0-477a-9446-253c9758191d", "Images/Monitor_Models/KESTRA UNO.png" },
        { "12bf7621-711b-4ad8-897e-d70034bba8e8", "Images/Monitor_Models/MLD_1_rev.png" },
        { "b23b7c41-440c-4e44-9af1-c7227a6264c1", "Images/Monitor_Models/MLD_2.png" },
        { "b91d6cb0-13b9-4d30-b9e2-3a62ea3478dd", "Images/Monitor_Models/Lowpath_deskref31.png" },
        { "89b7d5b2-0252-419a-8788-406339d7f604", "Images/Monitor_Models/Sorvane BREEZE 12.png" },
        { "1c24d50b-97bd-4eca-a87e-8f1a654de32b", "Images/Monitor_Models/Sorvane C7.png" },
        { "a2aff834-16dd-4bfe-9f33-81f55f25ab42", "Images/Monitor_Models/Sorvane_big_rev.png" },
        { "8e60801f-aa3f-4e1b-8dc4-cb5f3511e9e5", "Images/Monitor_Models/PULSAR.png" },
        { "277a4f67-51ff-400b-afb8-5e1fa8440f43", "Images/Monitor_Models/Nordel_twin.png" },
        { "0e7b337f-df1d-45fc-bf2c-844a080a8f9d", "Images/Monitor_Models/Halvo QR-3 MK4.png" },
        { "f8acd207-b56c-40d8-bc2d-ce6f5d53213d", "Images/Monitor_Models/brimstad_3_way_rev.png" },
        { "6e6292f2-4dd7-4d02-8b1a-070b6804b5bb", "Images/Monitor_Models/Brimstad_6047.png" },
        { "bda25bb8-c866-423d-aa9d-44ce6da328a3", "Images/Monitor_Models/brimstad_big_rev.png" },
        { "60ce9091-08c2-49a7-83cc-46014d6ce06d", "Images/Monitor_Models/VKT DRM 407.png" },
        { "46d071cb-8b9a-49fa-a999-7a28e19c9512", "Images/Monitor_Models/Porrel TS12B Mk5.png" },
        { "a0381e18-9e18-4092-b59d-682b21e4cee3", "Images/Monitor_Models/Porrel_REV.png" },
        { "47fcec61-e07c-48f9-83d6-e3bb52640d24", "Images/Monitor_Models/Ellgard_VX140.png" },
        { "2712fc9f-d1b8-4c6c-b130-045ae456aa47", "Images/Monitor_Models/RiverGate.png" },
        { "004dc938-fb66-44db-a3b0-91f39c171c7b", "Images/Monitor_Models/KRV.png" },
        { "9c97d386-f660-4eb8-be94-886f4dfc8faa", "Images/Monitor_Models/TONEMARK.png" },
        { "38e349c7-1105-41a0-9dde-e9d94af7771c", "Images/Monitor_Models/Stonix_H5.png" },
        { "4d6bc8b0-527f-4f05-8eae-11f36b6196c8", "Images/Monitor_Models/Stonyx_powered 6_rev.png" },
        { "dce5553f-bde3-4801-9b50-31d98a0a658d", "Images/Monitor_Models/Marwick Small Blue.png" },
        { "a87c57b4-3961-4bcd-b638-ef0c4d4bec15", "Images/Monitor_Models/Marwick Insight 7C.png" },
        { "4dc0a3d4-960b-4867-915a-7c6065eb8521", "Images/Monitor_Models/Timber 2 way.png" },
        { "c6e0af93-539e-4796-902e-918a24dafe78", "Images/Monitor_Models/Timber 3 way.png" },
        { "80aebb94-46ad-4140-8240-bfa1e3ea2bc7", "Images/Monitor_Models/Koruma JD6.png" },
        { "314f117b-b764-4709-b626-16e62878093e", "Images/Monitor_Models/KORUMA_PT12_REV.png" },
    };

    // The allowed-value names are cut after the last backslash, which these
    // forward-slash paths do not contain, so the folders stay in the name.
    // Read from the row's text: every instance's schema lists every row.
    juce::String imageName (const char* path)
    {
        const std::string_view text (path);
        const auto slash = text.rfind ('\\');
        const auto name = slash == std::string_view::npos ? text : text.substr (slash + 1);
        // Only the last dot counts, so a name with earlier dots keeps them, and a path without a
        // dot is kept whole.
        const auto dot = name.rfind ('.');
        const auto kept = dot == std::string_view::npos ? name : name.substr (0, dot);
        // The view ends in the middle of the literal, with no zero after it, so the length must be
        // passed; otherwise the extension would be read along.
        return juce::String::fromUTF8 (kept.data(), static_cast<int> (kept.size()));
    }

    // formatSpeakerId's form of the row's id, from its text: the hex digits
    // in upper case, without the dashes (and without a Uuid in between).
    juce::String idText (const char* dashed)
    {
        // Room for 32 digits and the closing zero. The array starts zeroed and the loop stops at
        // 32, so the text is always terminated. For the first row the result is
        // "A5F7A6CAA12B4B50AC397A3D56806E18".
        char digits[33] {};
        std::size_t n = 0;
        // The cast to unsigned char is needed because toupper is undefined for negative character
        // values.
        for (const auto* p = dashed; *p != 0 && n < 32; ++p)
            if (*p != '-')
                digits[n++] = static_cast<char> (std::toupper (static_cast<unsigned char> (*p)));
        return juce::String (digits);
    }

} // namespace

const std::vector<MonitorModel>& getMonitorModelCatalogue()
{
    // A local static is initialised once, even when several threads arrive together. The vector
    // never changes later, so references into it, such as those findMonitorModel returns, stay
    // valid.
    static const std::vector<MonitorModel> catalogue = [] {
        std::vector<MonitorModel> rows;
        rows.reserve (std::size (catalogueRows));
        // Uuid skips the dashes while reading the hex digits, so the table's dashed form needs no
        // preparation.
        for (const auto& row : catalogueRows)
            rows.push_back ({ juce::Uuid (juce::String (row.id)), juce::String (row.imagePath) });
        return rows;
    }();
    return catalogue;
}

juce::var defaultMonitorModelId()
{
    // Taken from the table itself, so asking for the default does not build the parsed catalogue.
    return idText (catalogueRows[0].id);
}

juce::Array<juce::var> monitorModelIds()
{
    juce::Array<juce::var> ids;
    ids.ensureStorageAllocated (static_cast<int> (std::size (catalogueRows)));
    for (const auto& row : catalogueRows)
        ids.add (idText (row.id));
    return ids;
}

juce::StringArray monitorModelImages()
{
    juce::StringArray names;
    names.ensureStorageAllocated (static_cast<int> (std::size (catalogueRows)));
    // Same order as monitorModelIds, so that an id and its image name can be paired by position.
    for (const auto& row : catalogueRows)
        names.add (imageName (row.imagePath));
    return names;
}

const MonitorModel& findMonitorModel (const juce::Uuid& id)
{
    const auto& catalogue = getMonitorModelCatalogue();
    const auto index = monitorModelIndex (id);
    // An unknown id cannot be told from the default model by this result; a caller that needs to
    // know asks monitorModelIndex instead.
    return catalogue[index >= 0 ? static_cast<size_t> (index) : 0];
}

int monitorModelIndex (const juce::Uuid& id)
{
    const auto& catalogue = getMonitorModelCatalogue();
    // The null id, which parseSpeakerId gives for malformed text, equals no row and so ends in -1.
    for (size_t i = 0; i < catalogue.size(); ++i)
        if (catalogue[i].id == id)
            return static_cast<int> (i);
    return -1;
}

juce::String formatSpeakerId (const juce::Uuid& id)
{
    return id.toString().toUpperCase();
}

juce::Uuid parseSpeakerId (const juce::String& text)
{
    // Dashes are dropped wherever they stand; their positions are not checked.
    const auto digits = text.removeCharacters ("-");
    // Checked before the conversion because Uuid itself reads leniently: it skips characters that
    // are not hex and fills short text up with zeros. A text of 31 digits would otherwise become
    // some other id instead of the null id.
    if (digits.length() != 32 || ! digits.containsOnly ("0123456789abcdefABCDEF"))
        return juce::Uuid::null();
    return juce::Uuid (digits);
}

} // namespace Zo::Products::Qel3::Common::State
