// The one way a template's fields reach a component, for the copies and for the check at load.

#include <fmt/format.h>

#include "engine/assets/resources.h"
#include "engine/assets/template_compiled.h"
#include "engine/core/component.h"
#include "engine/core/invoke.h"

namespace wm::template_detail {

namespace {

// The last binding recorded for the reference at `pointer` inside a field, or null.
const RefBinding* FindBinding(const FieldValue& field, const std::string& pointer) {
    // The match is on the exact text, so the reader has to report a reference under the same
    // pointer the compiler recorded for it.
    const RefBinding* b = nullptr;
    for (auto& r : field.refs)
        if (r.pointer == pointer) b = &r;
    return b;
}

}  // namespace

// The reference and call callbacks capture `this`, so a binder must stay where it was built while
// its reader is in use, and `targets`, held by reference, must outlive it. The `origin` they
// receive is the FieldValue address that Bind put into the entry.
FieldBinder::FieldBinder(BindTargets& targets)
    : targets(targets),
      reader(
          [this](const void* origin, const std::string& pointer, const ObjectRefSlot& slot,
                 std::string& err) {
              return ResolveObject(*static_cast<const FieldValue*>(origin), pointer, slot, err);
          },
          [](std::type_index type, const std::string& path, std::string& err) {
              return Resources::TryLoad(type, path, err);
          }) {
    reader.SetCallResolver([this](const void* origin, const std::string& pointer,
                                  const EventSlot& slot, const std::string& operation,
                                  std::string& err) {
        return ResolveCall(*static_cast<const FieldValue*>(origin), pointer, slot, operation, err);
    });
}

// A spec without fields succeeds and leaves the component untouched. The entries carry raw
// pointers to the JSON value, the file name and the field, so `spec` must stay unchanged until
// Read returns.
bool FieldBinder::Bind(const ComponentSpec& spec, Component& component) {
    if (spec.fields.empty()) return true;
    std::vector<JsonFieldReader::Entry> entries;
    entries.reserve(spec.fields.size());
    for (const auto& f : spec.fields)
        entries.push_back({f.name, f.value.get(), f.pointer, f.file.get(), &f});
    Component* c = &component;
    return reader.Read(std::move(entries), [c](FieldVisitor& v) { c->VisitFields(v); });
}

Object* FieldBinder::ResolveObject(const FieldValue& field, const std::string& pointer,
                                   const ObjectRefSlot& slot, std::string& error) {
    const RefBinding* b = FindBinding(field, pointer);
    if (!b) {
        error = "reference was not resolved";
        return nullptr;
    }
    // Has to come before the accepts test, which the load check's placeholder, being no
    // GameObject, would not pass.
    if (slot.wantsGameObject && targets.TrustsGameObjectFields())
        return targets.Fitted(targets.ObjectOf(b->node));
    std::span<Component* const> comps = targets.ComponentsOf(b->node);
    Object* target = b->component == -1   ? targets.ObjectOf(b->node)
                     : b->component == -2 ? targets.TransformOf(b->node)
                                          : comps[size_t(b->component)];
    // A null target skips the type test and goes through Fitted as well: the load check turns it
    // into its placeholder, while the default Fitted hands back null without setting `error`.
    if (!target || slot.accepts(target)) return targets.Fitted(target);
    std::string wanted = ReadableTypeName(slot.typeName);
    // The Transform is tried before the listed components, so a slot that accepts both is given
    // the Transform.
    if (b->component == -1) {
        // An object given for a component field: its first component that fits.
        if (Object* t = targets.TransformOf(b->node); slot.accepts(t)) return targets.Fitted(t);
        for (Component* c : comps)
            if (c && slot.accepts(c)) return targets.Fitted(c);
        error = fmt::format("object \"{}\" has no component that is a {}", targets.NameOf(b->node),
                            wanted);
        return nullptr;
    }
    // A reference that names its component gets no second choice, even if a sibling component
    // would fit.
    error = fmt::format("the component referred to is not a {}", wanted);
    return nullptr;
}

// The component an event field calls: the one named, or the object's first that has the
// operation for the event's arguments.
Component* FieldBinder::ResolveCall(const FieldValue& field, const std::string& pointer,
                                    const EventSlot& slot, const std::string& operation,
                                    std::string& error) {
    const RefBinding* b = FindBinding(field, pointer);
    if (!b) {
        error = "reference was not resolved";
        return nullptr;
    }
    // Refuses a null component and one without an invoke table, so the loops below need no null
    // checks of their own.
    auto accepts = [&](Component* c) {
        const InvokeTable* table = c ? c->GetInvokeTable() : nullptr;
        return table && table->AcceptsCall(operation, slot.signature);
    };
    if (b->component == -2) {
        error = fmt::format("a Transform has no operation \"{}\"", operation);
        return nullptr;
    }
    std::span<Component* const> list = targets.ComponentsOf(b->node);
    // With an index, that component alone is asked. With -1, as for {"ref": "Door", "call":
    // "Open"}, the loop below takes the first in the node's order that accepts the call.
    if (b->component >= 0) {
        Component* c = list[size_t(b->component)];
        if (accepts(c)) return c;
        error = fmt::format("{} has no operation \"{}\" for this event",
                            c ? c->TypeName() : std::string("the component"), operation);
        return nullptr;
    }
    for (Component* c : list)
        if (accepts(c)) return c;
    error = fmt::format("object \"{}\" has no component with an operation \"{}\" for this event",
                        targets.NameOf(b->node), operation);
    return nullptr;
}

}  // namespace wm::template_detail
