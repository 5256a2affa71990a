/*
 * Holds one adapter definition and answers lookups over it. Panels and enumerations are trimmed as
 * they are added. finish, called once the lists are complete, builds the property index, chains
 * enumerations that share an id, indexes sources and named links by name, and records the first
 * link inconsistency. Later lookups read those indexes: enumeration searches walk the chain from
 * the first enumeration of an id, link and source tests ask the name indexes, and FindProperty
 * searches the definition and then each base in turn. The free IsLinkTarget and IsSource scan
 * source lists directly and need no finish.
 */
#include "definitions/nic_definition.h"

#include "util/numbers.h"

namespace lxniccfg {

const Panel *NicDefinition::panel(int slot) const {
    // A slot that is negative, or kPanelSlotCount and above, gives nullptr instead of indexing the
    // array; the PanelSlot overload in the header does no such check.
    if (slot < 0 || slot >= kPanelSlotCount) return nullptr;
    return panels_[static_cast<std::size_t>(slot)].get();
}

void NicDefinition::setPanel(int slot, Panel panel) {
    // An out-of-range slot drops the panel silently.
    if (slot < 0 || slot >= kPanelSlotCount) return;
    panel.items.shrinkToFit();
    // A panel already in the slot is replaced, and the unique_ptr assignment frees it.
    panels_[static_cast<std::size_t>(slot)] = std::make_unique<Panel>(std::move(panel));
}

void NicDefinition::appendEnumeration(Enumeration enumeration) {
    enumeration.items.shrinkToFit();
    enumerations_.append(std::move(enumeration));
}

void NicDefinition::finish() {
    properties.shrinkToFit();
    enumerations_.shrinkToFit();
    // The index must exist before describeLinkProblem runs at the end, because that check looks up
    // source and link names through it; only properties with both an id and a linkid are indexed.
    index.build(properties);

    // Enumerations by id, the later ones of an id chained behind the first.
    const auto count = static_cast<uint32_t>(enumerations_.count());
    // Each enumeration starts as the end of its own chain, where -1 ends a chain; enumerations
    // without an id are never indexed and keep -1.
    sameIdNext_.assign(count, -1);
    std::vector<int32_t> lastOfId(count, -1);  // per first enumeration of an id, once it has a second
    // The third callback receives each later enumeration e whose id is already indexed under
    // first, and links e behind the chain's tail. With ids a, b, a, a at 0 to 3: e=2 sets 0→2 and
    // lastOfId[0]=2, then e=3 finds tail 2 and sets 2→3, so the chain reads 0, 2, 3.
    enumerationsById_.addAll(
        count,
        [this](uint32_t e) -> std::optional<std::string_view> {
            const CompactText &id = enumerations_[static_cast<int>(e)].id;
            if (id.isNone()) return std::nullopt;
            return id.narrowText();
        },
        [this](uint32_t e) { return std::string_view(enumerations_[static_cast<int>(e)].id.narrowText()); },
        [&](uint32_t e, uint32_t first) {
            // lastOfId[first] below 0 means first has no follower yet, so first is its own tail.
            const int32_t last = lastOfId[first] < 0 ? static_cast<int32_t>(first) : lastOfId[first];
            sameIdNext_[static_cast<std::size_t>(last)] = static_cast<int32_t>(e);
            lastOfId[first] = static_cast<int32_t>(e);
        });

    // These readers give the name indexes the stored text at a position: a source by its index in
    // sources, and a link through its LinkRef.
    auto sourceName = [this](uint32_t s) { return std::string_view(sources[static_cast<int>(s)].name.narrowText()); };
    auto linkName = [this](uint32_t k) {
        const LinkRef ref = links_[k];
        return std::string_view(sources[static_cast<int>(ref.source)].links[static_cast<int>(ref.link)].name.narrowText());
    };
    for (int s = 0; s < sources.count(); ++s) {
        const SourceProperty &source = sources[s];
        if (!source.name.isNone()) sourceNames_.add(source.name.narrowText(), static_cast<uint32_t>(s), sourceName);
        for (int l = 0; l < source.links.count(); ++l) {
            const LinkProperty &link = source.links[l];
            if (link.name.isNone()) continue;
            // The link is pushed before add so that position k exists in links_ when linkName
            // reads links_[k]. If add refuses the name, the entry is popped again. links_ then
            // holds only entries the index knows, and the next link's k is again the last
            // position.
            links_.push_back({static_cast<uint32_t>(s), static_cast<uint32_t>(l)});
            const auto k = static_cast<uint32_t>(links_.size() - 1);
            if (!linkTargets_.add(link.name.narrowText(), k, linkName)) links_.pop_back();
        }
    }
    links_.shrink_to_fit();

    // Checked here, while the parser may still be reading the definitions
    // after this one, rather than once the whole file is read.
    linkProblem_ = describeLinkProblem();
}

namespace {

// A missing dependency counts as no bit set. The text goes through textToInt, so "3" carries both
// bit 1 and bit 2.
bool HasDependencyBit(const PropertyDef &property, int32_t bit) {
    return !property.dependency.isNone() && (textToInt(property.dependency.narrow()) & bit) != 0;
}

// A problem's text: what, the name quoted ("(none)" without one), and the
// rest. Kept out of line: it is written once, when a check fails.
[[gnu::cold, gnu::noinline]] std::string Problem(std::string_view what, const CompactText &name,
                                                 std::string_view before = {}, std::string_view middle = {},
                                                 std::string_view after = {}) {
    // For example, what "property", id speed, and the parts " is marked as a link target
    // (dependency ", "1", ") but no linkproperty names it" give: property "speed" is marked as a
    // link target (dependency 1) but no linkproperty names it.
    std::string out(what);
    out.push_back(' ');
    if (name.isNone()) {
        out.append("(none)");
    } else {
        out.push_back('"');
        out.append(name.narrowText());
        out.push_back('"');
    }
    out.append(before).append(middle).append(after);
    return out;
}

}  // namespace

// Returns only the first problem found. The properties are checked first: bit 1 needs a link of
// that name, bit 2 needs a source of that name. Then each source and its links must name an
// indexed property carrying the matching bit. Only this definition's own properties and index are
// consulted, so a name found only in a base counts as missing.
std::optional<std::string> NicDefinition::describeLinkProblem() const {
    for (const PropertyDef &property : properties) {
        if (property.dependency.isNone()) continue;
        int32_t flags = textToInt(property.dependency.narrow());
        if ((flags & 1) && !isLinkTarget(property.id))
            return Problem("property", property.id, " is marked as a link target (dependency ",
                           property.dependency.narrowText(), ") but no linkproperty names it");
        if ((flags & 2) && !isSource(property.id))
            return Problem("property", property.id, " is marked as a link source (dependency ",
                           property.dependency.narrowText(), ") but no sourceproperty names it");
    }
    for (const SourceProperty &source : sources) {
        // The index holds only properties that have a linkid, so a property present without one
        // also gives -1. A source with no name gives -1 too and is reported as (none).
        int position = FindPropertyIndex(index, source.name);
        if (position < 0) return Problem("sourceproperty", source.name, " names no property with a linkid");
        if (!HasDependencyBit(properties[position], 2))
            return Problem("sourceproperty", source.name, " names a property without dependency bit 2");
        for (const LinkProperty &link : source.links) {
            position = FindPropertyIndex(index, link.name);
            if (position < 0) return Problem("linkproperty", link.name, " names no property with a linkid");
            if (!HasDependencyBit(properties[position], 1))
                return Problem("linkproperty", link.name, " names a property without dependency bit 1");
        }
    }
    return std::nullopt;
}

int64_t NicDefinition::firstEnumeration(std::string_view propertyId) const {
    return enumerationsById_.find(propertyId, [this](uint32_t e) {
        return std::string_view(enumerations_[static_cast<int>(e)].id.narrowText());
    });
}

const CompactText *NicDefinition::findEnumValue(const DualString &propertyId,
                                               const DualString &raw) const {
    // A none id has no text to look up, so the answer is nullptr; each overload below does the
    // same.
    if (propertyId.isNone()) return nullptr;
    return findEnumValueOf(propertyId.narrowText(), raw);
}

const CompactText *NicDefinition::findEnumValue(const CompactText &propertyId,
                                               const DualString &raw) const {
    if (propertyId.isNone()) return nullptr;
    return findEnumValueOf(propertyId.narrowText(), raw);
}

const CompactText *NicDefinition::findEnumValueOf(std::string_view propertyId,
                                                 const DualString &raw) const {
    // Walks the chain of enumerations with this id, and the items of each in order, stopping at
    // the first enumid equal to raw. When no enumeration has the id, the loop starts at -1 and the
    // result is nullptr.
    for (int64_t e = firstEnumeration(propertyId); e >= 0; e = sameIdNext_[static_cast<std::size_t>(e)])
        for (const EnumItem &item : enumerations_[static_cast<int>(e)].items)
            if (item.enumid.equals(raw)) return &item.enumvalue;
    return nullptr;
}

const CompactText *NicDefinition::findEnumId(const DualString &propertyId,
                                            const DualString &shown) const {
    if (propertyId.isNone()) return nullptr;
    return findEnumIdOf(propertyId.narrowText(), shown);
}

const CompactText *NicDefinition::findEnumId(const CompactText &propertyId,
                                            const DualString &shown) const {
    if (propertyId.isNone()) return nullptr;
    return findEnumIdOf(propertyId.narrowText(), shown);
}

const CompactText *NicDefinition::findEnumIdOf(std::string_view propertyId,
                                              const DualString &shown) const {
    // Same walk as findEnumValueOf, but it matches the shown text against enumvalue and returns
    // the enumid beside it.
    for (int64_t e = firstEnumeration(propertyId); e >= 0; e = sameIdNext_[static_cast<std::size_t>(e)])
        for (const EnumItem &item : enumerations_[static_cast<int>(e)].items)
            if (item.enumvalue.equals(shown)) return &item.enumid;
    return nullptr;
}

bool NicDefinition::isLinkTarget(const DualString &id) const {
    return !id.isNone() && isLinkTargetNamed(id.narrowText());
}

bool NicDefinition::isLinkTarget(const CompactText &id) const {
    return !id.isNone() && isLinkTargetNamed(id.narrowText());
}

bool NicDefinition::isSource(const DualString &id) const {
    return !id.isNone() && isSourceNamed(id.narrowText());
}

bool NicDefinition::isSource(const CompactText &id) const {
    return !id.isNone() && isSourceNamed(id.narrowText());
}

bool NicDefinition::isLinkTargetNamed(std::string_view id) const {
    // Entry k is resolved through links_ to the name of that link in sources.
    return linkTargets_.find(id, [this](uint32_t k) {
        const LinkRef ref = links_[k];
        return std::string_view(sources[static_cast<int>(ref.source)].links[static_cast<int>(ref.link)].name.narrowText());
    }) >= 0;
}

bool NicDefinition::isSourceNamed(std::string_view id) const {
    return sourceNames_.find(id, [this](uint32_t s) {
        return std::string_view(sources[static_cast<int>(s)].name.narrowText());
    }) >= 0;
}

namespace {

const PropertyDef *FindPropertyNamed(const NicDefinition &definition, std::string_view id) {
    // Nearest first, so a property in the definition hides one with the same id in a base. A
    // definition whose index was never built gives -1 and is passed over. Only properties that
    // have a linkid can be found.
    for (const NicDefinition *d = &definition; d; d = d->base) {
        int position = d->index.find(id);
        if (position >= 0 && position < d->properties.count()) return &d->properties[position];
    }
    return nullptr;
}

}  // namespace

const PropertyDef *FindProperty(const NicDefinition &definition, const DualString &id) {
    if (id.isNone()) return nullptr;
    return FindPropertyNamed(definition, id.narrowText());
}

const PropertyDef *FindProperty(const NicDefinition &definition, const CompactText &id) {
    if (id.isNone()) return nullptr;
    return FindPropertyNamed(definition, id.narrowText());
}

bool IsLinkTarget(const PtrList<SourceProperty> &sources, const DualString &id) {
    // Plain nested scans, usable on a source list that belongs to no finished definition; an empty
    // list gives false.
    for (const SourceProperty &source : sources)
        for (const LinkProperty &link : source.links)
            if (link.name.equals(id)) return true;
    return false;
}

bool IsSource(const PtrList<SourceProperty> &sources, const DualString &id) {
    for (const SourceProperty &source : sources)
        if (source.name.equals(id)) return true;
    return false;
}

}  // namespace lxniccfg
