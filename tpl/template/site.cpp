/*
 * Runs named templates from inside a running one and turns page references into links, logging
 * failures instead of returning them. Partial builds two candidate names and goes through
 * ExecuteTemplateToHTML to ExecuteTemplate, which does the lookup and the run. Ref and RelRef
 * differ only in the method name they give refPage, which looks that method up on the page value
 * at run time.
 */
#include "tpl/template/site.h"

#include "engine/escape/escapers.h"
#include "logging/logging.h"
#include "value/lit.h"

namespace folio::tpl {

using value::Value;

namespace {

// Names the action that asked for the template, so that a failure can be traced to the page.
std::string calledFrom(const engine::Execution* exec) {
  return "(called from " + exec->CallSite() + ")";
}

// The set's template nearest to one of the layouts, as written or with ".html" added.
std::string nearestLayout(const engine::Set& set, std::span<const std::string> layouts) {
  for (const std::string& l : layouts) {
    for (const std::string& name : {l, l + ".html"}) {
      if (std::string hint = set.HintFor(name); !hint.empty()) return hint;
    }
  }
  return {};
}

}  // namespace

std::string ExecuteTemplate(engine::Execution* exec, const Value& context,
                            std::span<const std::string> layouts) {
  std::string out;
  const engine::Set* set = exec ? &exec->set() : nullptr;
  for (const std::string& layout : layouts) {
    std::string name = layout;
    // The name as written wins over the suffixed one, and both are tried before the next layout:
    // {"a", "b"} is looked up as a, a.html, b, b.html.
    if (!set || !set->Has(name)) name += ".html";
    if (set && set->Has(name)) {
      // A failed run ends the search too: later layouts are not tried, and whatever was already
      // written to `out` is returned.
      value::Error err = exec->ExecuteTemplate(out, name, context);
      if (err) logging::ERROR->Println(err.toValue(), "in", name, calledFrom(exec));
      return out;
    }
  }
  value::ListBuilder list(value::SliceOf(value::types::String()), layouts.size());
  for (const std::string& l : layouts) list.push(value::lit::Str(l));
  Value names = list.finish();
  if (exec) {
    // `set` is non-null whenever `exec` is, so it can be dereferenced here.
    logging::ERROR->Println("Unable to render", names,
                            calledFrom(exec) + nearestLayout(*set, layouts));
  } else {
    logging::ERROR->Println("Unable to render", names);
  }
  logging::ERROR->Println(
      "Expecting to find a template in either the theme/layouts or /layouts in one of the "
      "following relative locations",
      names);
  return out;
}

value::SafeHTML ExecuteTemplateToHTML(engine::Execution* exec, const Value& context,
                                      std::span<const std::string> layouts) {
  return {ExecuteTemplate(exec, context, layouts)};
}

value::SafeHTML Partial(engine::Execution* exec, std::string name,
                        std::span<const Value> contextList) {
  constexpr std::string_view prefix = "partials/";
  // One leading "partials/" is dropped, so "partials/x.html" and "x.html" give the same two
  // candidates.
  if (name.compare(0, prefix.size(), prefix) == 0) name.erase(0, prefix.size());
  Value context = contextList.empty() ? Value() : contextList[0];
  const std::string layouts[] = {"partials/" + name, "theme/partials/" + name};
  return ExecuteTemplateToHTML(exec, context, layouts);
}

value::SafeHTML refPage(const Value& page, std::string_view ref, std::string_view methodName) {
  value::BoundMethod m = page.valid() ? page.methodByName(methodName) : value::BoundMethod{};
  // A nil pointer is handled like a page without the method, so the call below is not made on it.
  bool nilPage = page.valid() && page.kind() == value::Kind::Ptr && page.isNil();
  // The shape is checked before the call, which passes exactly one argument and reads two results,
  // the second as an error.
  if (m.found() && !nilPage && m.info->signature->params().size() == 1 &&
      m.info->signature->results().size() == 2) {
    Value arg = value::lit::Str(ref);
    value::CallResult r = m.call(std::span<const Value>(&arg, 1));
    value::Error err = value::Error::FromValue(r.second);
    if (err) {
      logging::ERROR->Printf("%s", r.second);
      return {engine::escape::htmlEscape(err.message())};
    }
    // `link` views the text held by `r`, so it is copied into the result before returning. A first
    // result that is not a string counts as no link.
    std::string_view link = r.first.kind() == value::Kind::String ? r.first.asString() : "";
    if (link.empty()) {
      logging::ERROR->Printf("ref %s could not be found\n", ref);
      return {engine::escape::htmlEscape(ref)};
    }
    return {std::string(link)};
  }
  logging::ERROR->Printf("Can only create references from Page and Node objects.");
  return {engine::escape::htmlEscape(ref)};
}

value::SafeHTML Ref(const Value& page, std::string ref) { return refPage(page, ref, "Ref"); }
value::SafeHTML RelRef(const Value& page, std::string ref) { return refPage(page, ref, "RelRef"); }

}  // namespace folio::tpl
