// The generated blog as an Eleventy site with the pages folio makes of it: each post, the home
// page, each section and each tag as pagers of 10, the list of tags, a feed of the newest 20 for
// the home page, each section and each tag, and the sitemap.
const sections = require("./sections.json");

module.exports = function (cfg) {
  const newestFirst = (a, b) => b.date - a.date || a.data.title.localeCompare(b.data.title);
  const slug = (s) => String(s).toLowerCase().replace(/[^a-z0-9]+/g, "-");
  let lists = null;
  // Every list once: the collections below are views of it.
  const allLists = (api) => {
    if (lists) return lists;
    const posts = api.getFilteredByGlob("src/*/*.md").sort(newestFirst);
    lists = [{ title: "Bench blog", url: "/", posts }];
    for (const s of sections) {
      const title = s.charAt(0).toUpperCase() + s.slice(1);
      lists.push({ title, url: `/${s}/`, posts: posts.filter((p) => p.filePathStem.startsWith(`/${s}/`)) });
    }
    const tags = new Map();
    for (const p of posts) {
      for (const t of new Set(p.data.tags || [])) {
        if (!tags.has(t)) tags.set(t, []);
        tags.get(t).push(p);
      }
    }
    for (const [t, ps] of [...tags].sort()) lists.push({ title: t, url: `/tags/${slug(t)}/`, posts: ps, tag: true });
    return lists;
  };
  cfg.addCollection("pagers", (api) => {
    const out = [];
    for (const l of allLists(api)) {
      const n = Math.max(1, Math.ceil(l.posts.length / 10));
      for (let i = 0; i < n; i++) {
        out.push({
          title: l.title,
          url: i ? `${l.url}page/${i + 1}/` : l.url,
          posts: l.posts.slice(i * 10, i * 10 + 10),
          next: i + 1 < n ? `${l.url}page/${i + 2}/` : null,
        });
      }
    }
    return out;
  });
  cfg.addCollection("feeds", (api) => allLists(api).map((l) => ({ title: l.title, url: l.url, posts: l.posts.slice(0, 20) })));
  cfg.addCollection("tagList", (api) => allLists(api).filter((l) => l.tag));
  cfg.addCollection("sorted", (api) => allLists(api)[0].posts);
  cfg.addFilter("slug", slug);
  cfg.addFilter("summary", (html) => String(html).replace(/<[^>]*>/g, " ").split(/\s+/).filter(Boolean).slice(0, 70).join(" "));
  cfg.addFilter("rfc822", (d) => new Date(d).toUTCString());
  cfg.addFilter("isoDay", (d) => new Date(d).toISOString().slice(0, 10));
  cfg.addPassthroughCopy({ static: "/" });
  return {
    dir: { input: "src", output: "public", includes: "_includes" },
    markdownTemplateEngine: false,
    htmlTemplateEngine: "njk",
  };
};
