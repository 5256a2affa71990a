/*
 * Maps attribute names from property elements onto PropertyAttribute values and stores attribute
 * values into a PropertyDef. Name matching switches on the first unit and then compares whole
 * literals, and two small adapters let it work on sized UTF-8 text and on NUL-terminated UTF-16
 * alike. setAttribute resolves the name, writes text attributes into their CompactText field
 * through textField, and passes the four other attributes to setFlag, which parses them.
 */
#include "definitions/property_def.h"

#include "util/numbers.h"

namespace lxniccfg {

namespace {

// A name of known size, and a NUL-terminated one: the unit at i (0 past the
// end of a sized name) and whether the name ends at i.
template <class Unit>
struct SizedName {
    const Unit *units;
    std::size_t size;
    // Past the end, a sized name reads 0, which equals no literal character, so a shorter name
    // fails inside the loop of Spells: "hin" against "hint" fails at unit 3.
    char32_t at(std::size_t i) const { return i < size ? static_cast<char32_t>(units[i]) : 0; }
    bool endsAt(std::size_t i) const { return i == size; }
};
template <class Unit>
struct TerminatedName {
    const Unit *units;
    // This adapter is never read past its NUL, because the NUL differs from every literal
    // character and stops Spells there at the latest.
    char32_t at(std::size_t i) const { return static_cast<char32_t>(units[i]); }
    bool endsAt(std::size_t i) const { return units[i] == 0; }
};

// Whether the name spells the literal, and nothing more.
template <class Name>
bool Spells(const Name &name, std::string_view literal) {
    for (std::size_t i = 0; i < literal.size(); ++i)
        if (name.at(i) != static_cast<unsigned char>(literal[i])) return false;
    // The name must end exactly where the literal does: "ranges" matches "range" through five
    // units but fails because it does not end at 5.
    return name.endsAt(literal.size());
}

// Compared by first letter and then in full, the more frequent names first,
// in UTF-8 or UTF-16 alike; a NUL-terminated name is not measured first.
template <class Name>
PropertyAttribute Named(const Name &n) {
    using A = PropertyAttribute;
    auto is = [&](std::string_view literal) { return Spells(n, literal); };
    // A UTF-16 unit is widened and compared with the literal's bytes, so a non-ASCII unit falls to
    // Unknown. An empty name reads 0 here and also gives Unknown.
    switch (n.at(0)) {
    case 'c':
        if (is("controltype")) return A::ControlType;
        return is("compound") ? A::Compound : A::Unknown;
    case 'd':
        if (is("default")) return A::Default;
        if (is("displayname")) return A::DisplayName;
        return is("dependency") ? A::Dependency : A::Unknown;
    case 'e':
        return is("enum") ? A::Enum : A::Unknown;
    case 'h':
        if (is("hint")) return A::Hint;
        return is("hide") ? A::Hide : A::Unknown;
    case 'i':
        return is("id") ? A::Id : A::Unknown;
    case 'l':
        if (is("linkid")) return A::LinkId;
        return is("lowest") ? A::Lowest : A::Unknown;
    case 'r':
        if (is("range")) return A::Range;
        return is("rangetype") ? A::RangeType : A::Unknown;
    case 's':
        if (is("step")) return A::Step;
        return is("splevel") ? A::SpLevel : A::Unknown;
    case 't':
        return is("teamproperty") ? A::TeamProperty : A::Unknown;
    case 'v':
        return is("vbdrestart") ? A::VbdRestart : A::Unknown;
    default:
        return A::Unknown;
    }
}

}  // namespace

PropertyAttribute PropertyAttributeNamed(std::string_view name) {
    return Named(SizedName<char>{name.data(), name.size()});
}

PropertyAttribute PropertyAttributeNamed(const char16_t *name) { return Named(TerminatedName<char16_t>{name}); }

CompactText *PropertyDef::textField(PropertyAttribute attribute) {
    // Each of the thirteen text attributes has its own field. A nullptr result tells setAttribute
    // to hand the value to setFlag instead.
    switch (attribute) {
    case PropertyAttribute::ControlType: return &controltype;
    case PropertyAttribute::Default: return &defaultValue;
    case PropertyAttribute::Dependency: return &dependency;
    case PropertyAttribute::DisplayName: return &displayname;
    case PropertyAttribute::Enum: return &enumName;
    case PropertyAttribute::Hint: return &hint;
    case PropertyAttribute::Id: return &id;
    case PropertyAttribute::LinkId: return &linkid;
    case PropertyAttribute::Lowest: return &lowest;
    case PropertyAttribute::Range: return &range;
    case PropertyAttribute::RangeType: return &rangetype;
    case PropertyAttribute::Step: return &step;
    case PropertyAttribute::TeamProperty: return &teamproperty;
    default: return nullptr;
    }
}

void PropertyDef::setFlag(PropertyAttribute attribute, const DualString &value) {
    switch (attribute) {
    // Only the exact text "true" sets hide or compound, and any other text clears them. vbdrestart
    // also accepts "1", and splevel takes whatever textToInt makes of the value.
    case PropertyAttribute::Hide: hide = value.equals("true"); break;
    case PropertyAttribute::Compound: compound = value.equals("true"); break;
    case PropertyAttribute::SpLevel: splevel = textToInt(value.narrow()); break;
    case PropertyAttribute::VbdRestart: vbdrestart = value.equals("1") || value.equals("true"); break;
    default: break;
    }
}

void PropertyDef::setAttribute(const DualString &name, DualString value) {
    if (name.isNone()) return;
    const PropertyAttribute attribute = PropertyAttributeNamed(name.narrowText());
    // The field is simply assigned, so a repeated attribute overwrites the earlier value.
    if (CompactText *text = textField(attribute)) *text = CompactText(value);
    else setFlag(attribute, value);
}

}  // namespace lxniccfg
