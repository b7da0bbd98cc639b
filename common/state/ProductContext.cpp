#include "common/state/ProductContext.h"

#include "common/state/ProductFolders.h"
#include "toolkit/core/BoundedXml.h"
#include "toolkit/core/RegularFile.h"

namespace Zo::Products::Qel3::Common
{

namespace
{

    // Pack entries are panels, drawings and fonts of a few hundred kilobytes;
    // a damaged pack must not make us read gigabytes.
    constexpr juce::int64 maxEntryBytes = 64 * 1024 * 1024;

    bool readWhole (juce::InputStream& stream, juce::MemoryBlock& data)
    {
        const auto total = stream.getTotalLength();
        if (total < 0 || total > maxEntryBytes)
            return false;
        data.setSize ((size_t) total);
        return total == 0 || stream.read (data.getData(), (int) total) == (int) total;
    }

} // namespace

juce::PropertiesFile::Options ProductContext::makeSettingsOptions (const juce::String& title)
{
    juce::PropertiesFile::Options options;
    options.applicationName = title;
    // An absolute folder: JUCE would otherwise put it straight into the home
    // folder on this platform.
    options.folderName = getUserConfigFolder().getChildFile ("Zovia Audio").getChildFile (title).getFullPathName();
    options.filenameSuffix = ".properties";
    options.osxLibrarySubFolder = "Application Support";
    return options;
}

ProductContext::ProductContext (const Descriptor& d)
    : descriptor (d), rootNode (d.rootNodeType)
{
    settingsOptions = makeSettingsOptions (descriptor.title);
    const auto settingsFile = settingsOptions.getDefaultFile();
    std::unique_ptr<juce::XmlElement> document;
    if (! Zo::Pim::preparePropertiesFile (settingsFile, maxSettingsFileBytes, &document))
    {
        // Neither read nor written: the settings start from their defaults.
        settingsOptions.doNotSave = true;
        settingsOptions.folderName = settingsFile.getParentDirectory().getChildFile (juce::Uuid().toString()).getFullPathName();
    }

    // What juce::PropertiesFile reads from the same tree: a "PROPERTIES"
    // element of named "VALUE"s, each a "val" text or a child element.
    juce::PropertySet values (settingsOptions.ignoreCaseOfKeyNames);
    if (document != nullptr && document->hasTagName ("PROPERTIES"))
        for (auto* e : document->getChildWithTagNameIterator ("VALUE"))
            if (const auto name = e->getStringAttribute ("name"); name.isNotEmpty())
                values.getAllProperties().set (
                    name, e->getFirstChildElement() != nullptr
                              ? e->getFirstChildElement()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                              : e->getStringAttribute ("val"));
    settingsAsRead = values.getAllProperties();
    rootNode.loadSettings (values);
}

Pim::ScaleManager& ProductContext::getScaleManager()
{
    if (scaleManager == nullptr)
    {
        scaleManager = std::make_unique<Pim::ScaleManager>();
        scaleManager->setBaseSize (descriptor.width, descriptor.height, 1.0f);
        scaleManager->setMinimumScale (descriptor.minScale);
        scaleManager->setMaximumScale (descriptor.maxScale);
        initialiseScale (*scaleManager);
    }
    return *scaleManager;
}

juce::PropertiesFile* ProductContext::getUserSettings()
{
    if (settings == nullptr)
    {
        // The file is checked again before JUCE reads it: it may have been
        // replaced since the context was made.
        auto options = settingsOptions;
        if (! options.doNotSave && ! Zo::Pim::preparePropertiesFile (options.getDefaultFile(), maxSettingsFileBytes))
        {
            options.doNotSave = true;
            options.folderName = options.getDefaultFile().getParentDirectory().getChildFile (juce::Uuid().toString()).getFullPathName();
        }
        settings = std::make_unique<juce::PropertiesFile> (options);
    }
    return settings.get();
}

ProductContext::~ProductContext()
{
    try
    {
        // Written only when a setting differs from what the file held: as
        // JUCE's own file would tell, without reading the file again here.
        struct Noticing : juce::PropertySet
        {
            using juce::PropertySet::PropertySet;
            bool changed = false;
            void propertyChanged() override { changed = true; }
        };
        Noticing asSaved (settingsOptions.ignoreCaseOfKeyNames);
        asSaved.getAllProperties() = settingsAsRead;
        rootNode.saveSettings (asSaved);
        if (settings != nullptr || asSaved.changed)
        {
            auto* file = getUserSettings();
            rootNode.saveSettings (*file);
            file->saveIfNeeded();
        }
    }
    catch (...)
    {
        // Nothing may leave a destructor; the settings keep their last saved state.
    }
    if (panelResources != nullptr)
        panelResources->getImageLoader().stop();
}

void ProductContext::releaseDisplayCaches()
{
    if (panelResources != nullptr)
        panelResources->getImageLoader().clearCache();
    juce::ImageCache::releaseUnusedImages();
}

const juce::File& ProductContext::resourcePackLocation() const
{
    packResources();
    return packLocation;
}

Pim::PanelResources& ProductContext::packResources() const
{
    if (panelResources == nullptr)
    {
        // Read only when fitted text is laid out, which needs a screen, and
        // every screen is built from the pack: set here, before any of it.
        juce::Font::setDefaultMinimumHorizontalScaleFactor (1.0f);
        auto made = std::make_unique<Pim::PanelResources> (const_cast<ProductContext*> (this)->getScaleManager());
        auto& imageLoader = made->getImageLoader();
        imageLoader.setNormalSuffix ({});
        imageLoader.setHighResScale (3.0f);
        imageLoader.setHighResSuffix ("@3x");
        panelResources = std::move (made);
    }
    if (! packLocated)
    {
        packLocated = true;
        packLocation = descriptor.resourcePath;
        if (packLocation == juce::File() && descriptor.findResourcePath)
            packLocation = descriptor.findResourcePath();
        if (packLocation != juce::File() && packLocation.exists())
            panelResources->addLocation (packLocation);
    }
    return *panelResources;
}

const ProductContext::ProductFonts& ProductContext::productFonts() const
{
    // Reading a font makes FreeType list every font of the system, which
    // costs a host hundreds of milliseconds per instance it creates.
    if (fonts == nullptr)
    {
        auto* fontCache = packResources().getFontCache();
        fonts.reset (new ProductFonts { fontCache->getFont ("Fonts/Roboto/Roboto-Regular.ttf"),
                                        fontCache->getFont ("Fonts/Roboto/Roboto-Bold.ttf"),
                                        fontCache->getFont ("Fonts/Roboto/Roboto-Light.ttf"),
                                        fontCache->getFont ("Fonts/Roboto/Roboto-Italic.ttf") });
    }
    return *fonts;
}

juce::MemoryBlock ProductContext::loadAsset (const juce::String& path) const
{
    auto stream = packResources().getFontResources()->createInputStream (path);
    juce::MemoryBlock data;
    if (stream == nullptr || ! readWhole (*stream, data))
        return {};
    return data;
}

juce::String ProductContext::getResourcePackProblem() const
{
    const auto& pack = resourcePackLocation();
    juce::String text;
    if (pack == juce::File() || ! pack.exists())
        text << "The resource pack was not found.";
    // The top bar's panel is the first thing either product builds.
    else if (loadPanelXml ("TopBar.xml") == nullptr)
        text << "The resource pack " << pack.getFullPathName() << " could not be read: it is damaged or incomplete.";
    else
        return {};

    text << "\n\nSearched, in this order:";
    for (const auto& place : getResourcePackCandidates())
        text << "\n    " << place.getFullPathName();
    text << "\n\nTo fix it, run \"make run\" in the source folder, which builds the pack and installs it,"
         << " or set ResPath=<pack file or folder> in " << getResourcePathSettingsFile().getFullPathName() << ".";
    return text;
}

std::unique_ptr<juce::XmlElement> ProductContext::loadPanelXml (const juce::String& name) const
{
    auto stream = packResources().getImageResources()->createInputStream ("Panels/" + name);
    juce::MemoryBlock data;
    if (stream == nullptr || ! readWhole (*stream, data))
        return nullptr;
    return Zo::Pim::parseBoundedXml (data.getData(), data.getSize());
}

} // namespace Zo::Products::Qel3::Common
