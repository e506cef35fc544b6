# The home page, each section and each tag as pagers of 10, a feed of the newest 20 of each, and
# the list of tags: the pages folio makes besides the posts.
module Bench
  class ListPage < Jekyll::PageWithoutAFile
    def initialize(site, dir, name, layout, data)
      super(site, site.source, dir, name)
      self.data.merge!(data)
      self.data["layout"] = layout
    end
  end

  class Lists < Jekyll::Generator
    safe true

    def generate(site)
      posts = site.posts.docs.sort_by { |p| [-p.date.to_i, p.data["title"]] }
      lists = [["Bench blog", "", posts]]
      site.data["sections"].each do |s|
        lists << [s.capitalize, "#{s}/", posts.select { |p| p.data["categories"].include?(s) }]
      end
      tags = Hash.new { |h, k| h[k] = [] }
      posts.each { |p| (p.data["tags"] || []).uniq.each { |t| tags[t] << p } }
      tags.keys.sort.each { |t| lists << [t, "tags/#{Jekyll::Utils.slugify(t)}/", tags[t]] }
      lists.each do |title, dir, ps|
        pagers = ps.each_slice(10).to_a
        pagers = [[]] if pagers.empty?
        pagers.each_with_index do |chunk, i|
          at = i.zero? ? dir : "#{dir}page/#{i + 1}/"
          older = i + 1 < pagers.size ? "/#{dir}page/#{i + 2}/" : nil
          site.pages << ListPage.new(site, at, "index.html", "list",
                                     "title" => title, "pager_posts" => chunk, "older" => older)
        end
        site.pages << ListPage.new(site, dir, "index.xml", "feed",
                                   "title" => title, "feed_posts" => ps.first(20), "at" => dir)
      end
      counts = tags.keys.sort.map { |t| { "name" => t, "url" => "/tags/#{Jekyll::Utils.slugify(t)}/", "count" => tags[t].size } }
      site.pages << ListPage.new(site, "tags/", "index.html", "tags", "title" => "Tags", "counts" => counts)
    end
  end
end
