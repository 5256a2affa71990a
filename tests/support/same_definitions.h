// Compares two catalogs of definitions field by field, texts in both
// encodings and with the none state, for tests that build the same document
// in two ways.
#pragma once

#include <string>

#include "definitions/catalog.h"

namespace testing_support {

namespace same_definitions_detail {

// Formats a text for the difference message: "(none)" for a text in the none state, otherwise its
// narrow form in double quotes.
template <class Text>
std::string Show(const Text &text) {
    return text.isNone() ? std::string("(none)") : "\"" + std::string(text.narrowText()) + "\"";
}

template <class A, class B>
bool SameText(const A &a, const B &b) {
    // A none text equals only another none text; otherwise both the narrow and the wide forms must
    // agree. A and B may be different text types, so texts built in two ways can be compared.
    if (a.isNone() || b.isNone()) return a.isNone() == b.isNone();
    return a.narrowText() == b.narrowText() && a.wideText() == b.wideText();
}

// Base pointers of two catalogs never point into the same catalog, so they are compared by the
// slot each occupies; -1 stands for a null base or one held in no slot.
inline int SlotOf(const lxniccfg::DefinitionsCatalog &catalog, const lxniccfg::NicDefinition *d) {
    for (int i = 0; i < lxniccfg::DefinitionsCatalog::kSlots; ++i)
        if (d && catalog.slot(i) == d) return i;
    return -1;
}

}  // namespace same_definitions_detail

// "" when both catalogs hold the same definitions; otherwise where they first differ.
inline std::string DefinitionsDifference(const lxniccfg::DefinitionsCatalog &x,
                                         const lxniccfg::DefinitionsCatalog &y) {
    using namespace lxniccfg;
    using same_definitions_detail::SameText;
    using same_definitions_detail::Show;
    // Holds only the first difference found: once set, text and count record nothing more, so the
    // message names the earliest mismatch in the order the fields are walked.
    std::string where;
    auto text = [&](const std::string &what, const auto &a, const auto &b) {
        if (where.empty() && !SameText(a, b)) where = what + ": " + Show(a) + " / " + Show(b);
    };
    // Returns whether no difference has been found so far, not just whether a equals b, so an
    // earlier mismatch also stops the callers' descent.
    auto count = [&](const std::string &what, long a, long b) {
        if (where.empty() && a != b) where = what + ": " + std::to_string(a) + " / " + std::to_string(b);
        return where.empty();
    };
    // The where.empty() test ends the walk after the slot in which a difference appeared.
    for (int s = 0; s < DefinitionsCatalog::kSlots && where.empty(); ++s) {
        const NicDefinition *a = x.slot(s), *b = y.slot(s);
        const std::string at = "slot " + std::to_string(s);
        // A filled slot against an empty one records, for example, "slot 3 filled: 1 / 0" and
        // skips the slot. Two empty slots pass the count and are skipped by !a.
        if (!count(at + " filled", a != nullptr, b != nullptr) || !a) continue;
        text(at + " type", a->type, b->type);
        count(at + " base", same_definitions_detail::SlotOf(x, a->base), same_definitions_detail::SlotOf(y, b->base));
        // Stops at differing counts, since indexing both lists by i would read past the shorter
        // one. The break leaves the slot loop, which would end anyway because where is set.
        if (!count(at + " properties", a->properties.count(), b->properties.count())) break;
        for (int i = 0; i < a->properties.count(); ++i) {
            const PropertyDef &p = a->properties[i], &q = b->properties[i];
            const std::string pa = at + " property " + std::to_string(i) + " ";
            text(pa + "enum", p.enumName, q.enumName);
            text(pa + "linkid", p.linkid, q.linkid);
            text(pa + "id", p.id, q.id);
            text(pa + "range", p.range, q.range);
            text(pa + "default", p.defaultValue, q.defaultValue);
            text(pa + "displayname", p.displayname, q.displayname);
            text(pa + "controltype", p.controltype, q.controltype);
            text(pa + "step", p.step, q.step);
            text(pa + "dependency", p.dependency, q.dependency);
            text(pa + "hint", p.hint, q.hint);
            text(pa + "teamproperty", p.teamproperty, q.teamproperty);
            text(pa + "lowest", p.lowest, q.lowest);
            text(pa + "rangetype", p.rangetype, q.rangetype);
            // Packs the three flags into one number with weights 1, 2 and 4, so one check covers
            // them all: hide and vbdrestart set, as 1 each, give 5.
            count(pa + "flags", p.hide * 1 + p.compound * 2 + p.vbdrestart * 4, q.hide * 1 + q.compound * 2 + q.vbdrestart * 4);
            count(pa + "splevel", p.splevel, q.splevel);
            // Compares where each property's id is found in its definition's index, so the two
            // indexes must place the same id at the same position.
            count(pa + "index", FindPropertyIndex(a->index, p.id), FindPropertyIndex(b->index, q.id));
            count(pa + "link target", a->isLinkTarget(p.id), b->isLinkTarget(q.id));
            count(pa + "source", a->isSource(p.id), b->isSource(q.id));
        }
        if (!count(at + " sources", a->sources.count(), b->sources.count())) break;
        for (int i = 0; i < a->sources.count(); ++i) {
            const SourceProperty &p = a->sources[i], &q = b->sources[i];
            const std::string sa = at + " source " + std::to_string(i) + " ";
            text(sa + "name", p.name, q.name);
            text(sa + "value", p.value, q.value);
            // Leaves only this definition's sources loop. Because where is now set, every later
            // check in the slot records nothing.
            if (!count(sa + "links", p.links.count(), q.links.count())) break;
            for (int k = 0; k < p.links.count(); ++k) {
                text(sa + "link name", p.links[k].name, q.links[k].name);
                text(sa + "link range", p.links[k].range, q.links[k].range);
                text(sa + "link default", p.links[k].defaultValue, q.links[k].defaultValue);
            }
        }
        for (int slot = 0; slot < kPanelSlotCount; ++slot) {
            const Panel *p = a->panel(slot), *q = b->panel(slot);
            const std::string pa = at + " panel " + std::to_string(slot) + " ";
            // A panel present on one side only is recorded here; a panel absent on both sides is
            // skipped.
            if (!count(pa + "present", p != nullptr, q != nullptr) || !p) continue;
            text(pa + "name", p->name, q->name);
            if (!count(pa + "items", p->items.count(), q->items.count())) break;
            for (int i = 0; i < p->items.count(); ++i) {
                const PanelItem &u = p->items[i], &v = q->items[i];
                text(pa + "item name", u.name, v.name);
                text(pa + "item value", u.value, v.value);
                // Attributes are compared pairwise only after their counts agree, so neither
                // attribute list is indexed past its end.
                if (!count(pa + "item attributes", u.attributeCount(), v.attributeCount())) break;
                for (int k = 0; k < u.attributeCount(); ++k) {
                    text(pa + "item attribute name", (*u.attributes)[k].name, (*v.attributes)[k].name);
                    text(pa + "item attribute value", (*u.attributes)[k].value, (*v.attributes)[k].value);
                }
            }
        }
        const auto &ea = a->enumerations(), &eb = b->enumerations();
        // Enumerations are indexed by e on both sides, so a differing count stops the comparison
        // before that.
        if (!count(at + " enumerations", ea.count(), eb.count())) break;
        for (int e = 0; e < ea.count(); ++e) {
            const std::string en = at + " enumeration " + std::to_string(e) + " ";
            text(en + "id", ea[e].id, eb[e].id);
            if (!count(en + "items", ea[e].items.count(), eb[e].items.count())) break;
            for (int i = 0; i < ea[e].items.count(); ++i) {
                text(en + "enumid", ea[e].items[i].enumid, eb[e].items[i].enumid);
                text(en + "enumvalue", ea[e].items[i].enumvalue, eb[e].items[i].enumvalue);
            }
        }
    }
    // An empty result means every slot, property, source, panel and enumeration matched.
    return where;
}

}  // namespace testing_support
