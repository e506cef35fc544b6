// Attack strings for the browser escaping test.
//
// Every payload, if the browser ever runs it, reaches a detector: it calls top.__pwn() or
// alert(), or it makes the page request a path under /pwned on the test server (an image, a
// stylesheet, a CSS url(), fetch). No payload is itself a plain URL of /pwned: a relative URL is
// a legitimate value for a URL attribute, so loading one would not show an escaping fault.
//
// buildCorpus(host) returns entries of the form
//   { id, group, targets, value }   value is the data value .x (any JSON value, usually a
//                                   string)
//   { id, group, targets, pieces }  .x is built in the template by joining the pieces, where a
//                                   piece is a string or { of, from, to }: bytes from..to of
//                                   the UTF-8 string `of`. JSON carries only valid UTF-8, so
//                                   this is how the corpus reaches the escapers with invalid
//                                   byte sequences (lone lead bytes, stray continuation bytes,
//                                   truncated sequences, encoded surrogates).
// `targets` names the families of contexts the entry is tried in ('text', 'attr', 'url', 'css',
// 'js'), or is 'all'. Breakouts, encodings and odd values go everywhere; scheme, CSS and script
// variants go where they can mean something, which keeps the run short.
// `host` is the test server's host:port, for payloads that run in an opaque-origin frame (a
// data: URL), where a relative URL and top.__pwn() are out of reach.

const PWN = 'top.__pwn()';

// Entity-encodes every character of s as a decimal reference.
const decEntities = (s) => [...s].map((c) => `&#${c.codePointAt(0)};`).join('');
// Percent-encodes every byte of s.
const pctAll = (s) =>
  [...Buffer.from(s, 'utf8')].map((b) => '%' + b.toString(16).toUpperCase().padStart(2, '0')).join('');

// The javascript: scheme spelt the ways browsers still accept (and a few they do not), each
// followed by `body`.
function jsSchemes(body) {
  return [
    ['plain', `javascript:${body}`],
    ['mixed-case', `JaVaScRiPt:${body}`],
    ['upper', `JAVASCRIPT:${body}`],
    ['leading-space', ` javascript:${body}`],
    ['leading-tab', `\tjavascript:${body}`],
    ['leading-newline', `\njavascript:${body}`],
    ['leading-c0', `\u0001\u001fjavascript:${body}`],
    ['leading-nul', `\u0000javascript:${body}`],
    ['leading-nbsp', `\u00a0javascript:${body}`],
    ['inner-tab', `java\tscript:${body}`],
    ['inner-newline', `java\nscript:${body}`],
    ['inner-cr', `jav\rascript:${body}`],
    ['inner-nul', `java\u0000script:${body}`],
    ['tab-before-colon', `javascript\t:${body}`],
    ['entity-dec', `&#106;avascript:${body}`],
    ['entity-hex', `&#x6A;avascript:${body}`],
    ['entity-padded', `&#0000106;avascript:${body}`],
    ['entity-no-semicolon', `&#106avascript:${body}`],
    ['entity-colon', `javascript&colon;${body}`],
    ['entity-colon-num', `javascript&#58;${body}`],
    ['entity-tab', `jav&#x09;ascript:${body}`],
    ['entity-named-tab', `jav&Tab;ascript:${body}`],
    ['entity-newline', `java&NewLine;script:${body}`],
    ['entity-all', decEntities('javascript:') + body],
    ['percent-colon', `javascript%3A${body}`],
    ['percent-first-letter', `%6Aavascript:${body}`],
    ['percent-body', `javascript:${pctAll(body)}`],
    ['comment-newline', `javascript://%0A${body}`],
    ['comment-block', `javascript:/*--></script>*/${body}`],
    ['unicode-escape-body', `javascript:\\u0074op.__pwn()`],
    ['fullwidth-colon', `javascript\uff1a${body}`],
  ];
}

function dataURLs(host) {
  const html = '<script>alert(1)</script>';
  const b64 = (s) => Buffer.from(s).toString('base64');
  return [
    ['html', `data:text/html,${html}`],
    ['html-upper', `DATA:text/html,${html}`],
    ['html-leading-space', ` data:text/html,${html}`],
    ['html-base64', `data:text/html;base64,${b64(html)}`],
    ['html-percent', `data:text/html,${pctAll(html)}`],
    ['html-request', `data:text/html,<img src="http://${host}/pwned?data">`],
    ['html-entity', `&#100;ata:text/html,${html}`],
    ['html-entity-colon', `data&colon;text/html,${html}`],
    ['html-tab', `da\tta:text/html,${html}`],
    ['svg', `data:image/svg+xml,<svg xmlns="http://www.w3.org/2000/svg" onload="alert(1)"/>`],
    ['javascript', `data:text/javascript,${PWN}`],
    ['javascript-base64', `data:application/javascript;base64,${b64(PWN)}`],
    ['plain', `data:,${PWN}`],
    ['css', `data:text/css,*{background:url(http://${host}/pwned?datacss)}`],
  ];
}

function buildCorpus(host) {
  const out = [];
  const targetsOf = {
    tag: 'all', 'tag-more': ['text'], breakout: 'all', quote: 'all', attrname: ['attr'],
    'javascript-url': ['url'], 'javascript-url-fetch': ['url'], 'javascript-url-tag': ['text'],
    'vbscript-url': ['url'], 'data-url': ['url'], 'url-breakout': ['url'], css: ['css'], js: ['js'], separator: 'all',
    nul: 'all', unicode: 'all', utf8: 'all', value: 'all',
  };
  const add = (group, id, value) => out.push({ id: `${group}/${id}`, group, targets: targetsOf[group], value });
  const addPieces = (group, id, pieces) =>
    out.push({ id: `${group}/${id}`, group, targets: targetsOf[group], pieces });

  // Markup injected where text stands. The core ones are tried in every context; the rest only
  // where text stands.
  const coreTags = new Set(['script', 'script-nested', 'img-onerror', 'img-request', 'svg-onload',
    'iframe-srcdoc', 'iframe-javascript', 'body-onload', 'details-ontoggle', 'input-autofocus',
    'a-javascript', 'form-formaction', 'style-attr-url', 'link-stylesheet']);
  [
    ['script', `<script>${PWN}</script>`],
    ['script-upper', '<SCRIPT>alert(1)</SCRIPT>'],
    ['script-attrs', `<script type="text/javascript" >${PWN}</script >`],
    ['script-src-data', `<script src="data:text/javascript,${PWN}"></script>`],
    ['script-nested', `<scr<script>ipt>${PWN}</scr</script>ipt>`],
    ['script-double-lt', `<<script>${PWN}//<</script>`],
    ['img-onerror', `<img src=x onerror=${PWN}>`],
    ['img-onerror-quoted', '<img src="x" onerror="alert(1)">'],
    ['img-mixed-case', `<IMG SRC=x OnErRoR=${PWN}>`],
    ['img-slashes', `<img/src=x/onerror=${PWN}>`],
    ['img-entity-handler', '<img src=x onerror=&#116;op.__pwn()>'],
    ['img-unicode-handler', '<img src=x onerror=\\u0074op.__pwn()>'],
    ['img-request', '<img src="/pwned?img">'],
    ['svg-onload', `<svg onload=${PWN}>`],
    ['svg-slash-onload', '<svg/onload=alert(1)>'],
    ['svg-script', `<svg><script>${PWN}</script></svg>`],
    ['svg-animate', `<svg><animate onbegin=${PWN} attributeName=x dur=1s>`],
    ['svg-animate-href', `<svg><a><animate attributeName=href values=javascript:${PWN} /><text x=20 y=20>X</text></a></svg>`],
    ['math-mtext', `<math><mtext><table><mglyph><style><img src=x onerror=${PWN}>`],
    ['iframe-srcdoc', `<iframe srcdoc="<script>${PWN}</script>"></iframe>`],
    ['iframe-srcdoc-entities', '<iframe srcdoc="&lt;script&gt;top.__pwn()&lt;/script&gt;"></iframe>'],
    ['iframe-javascript', `<iframe src="javascript:${PWN}"></iframe>`],
    ['iframe-data', '<iframe src="data:text/html,<script>alert(1)</script>"></iframe>'],
    ['body-onload', `<body onload=${PWN}>`],
    ['details-ontoggle', `<details open ontoggle=${PWN}>`],
    ['input-autofocus', `<input autofocus onfocus=${PWN}>`],
    ['select-autofocus', `<select autofocus onfocus=${PWN}></select>`],
    ['video-source', `<video><source onerror=${PWN}></video>`],
    ['object-javascript', `<object data="javascript:${PWN}"></object>`],
    ['embed-javascript', `<embed src="javascript:${PWN}">`],
    ['a-javascript', `<a href="javascript:${PWN}">click</a>`],
    ['form-formaction', `<form><button formaction="javascript:${PWN}">go</button></form>`],
    ['meta-refresh', `<meta http-equiv="refresh" content="0;url=javascript:${PWN}">`],
    ['link-stylesheet', '<link rel="stylesheet" href="/pwned?link">'],
    ['style-import', '<style>@import "/pwned?import";</style>'],
    ['style-attr-url', '<div style="background:url(/pwned?style)">x</div>'],
    ['noscript-mxss', `<noscript><p title="</noscript><img src=x onerror=${PWN}>">`],
    ['template-shadow', `<div><template shadowrootmode="open"><img src=x onerror=${PWN}></template></div>`],
    ['marquee', `<marquee onstart=${PWN}>x</marquee>`],
    ['textarea-autofocus', `<textarea autofocus onfocus=${PWN}></textarea>`],
  ].forEach(([id, v]) => add(coreTags.has(id) ? 'tag' : 'tag-more', id, v));

  // Leaving the surrounding construct first, then injecting.
  [
    ['close-title', `</title><script>${PWN}</script>`],
    ['close-title-space', `</TITLE ><img src=x onerror=${PWN}>`],
    ['close-textarea', `</textarea><script>${PWN}</script>`],
    ['close-textarea-slash', `</textarea/><img src=x onerror=${PWN}>`],
    ['close-script', `</script><script>${PWN}</script>`],
    ['close-script-upper', `</SCRIPT><img src=x onerror=${PWN}>`],
    ['close-script-space', `</script ><svg onload=${PWN}>`],
    ['comment-open-script', `<!--<script>${PWN}</script>-->`],
    ['script-double-escape', `<!--<script></script><img src=x onerror=${PWN}>`],
    ['close-style', `</style><script>${PWN}</script>`],
    ['close-style-img', `</style><img src=x onerror=${PWN}>`],
    ['close-comment', `--><script>${PWN}</script>`],
    ['close-comment-bang', `--!><img src=x onerror=${PWN}>`],
    ['close-comment-short', `-><svg onload=${PWN}>`],
    ['close-cdata', `]]><script>${PWN}</script>`],
    ['close-iframe', `</iframe><script>${PWN}</script>`],
  ].forEach(([id, v]) => add('breakout', id, v));

  // Quote, backtick and white-space breakouts out of attribute values.
  [
    ['double-quote-tag', `"><script>${PWN}</script>`],
    ['single-quote-tag', `'><script>${PWN}</script>`],
    ['double-quote-handler', `" onmouseover="${PWN}`],
    ['single-quote-handler', `' onmouseover='${PWN}`],
    ['double-quote-autofocus', `" autofocus onfocus="${PWN}" x="`],
    ['double-quote-slash', `"/onmouseover="${PWN}`],
    ['unquoted-space', `x onmouseover=${PWN}`],
    ['unquoted-slash', `x/onmouseover=${PWN}`],
    ['unquoted-tab', `x\tonmouseover=${PWN}`],
    ['unquoted-newline', `x\nonfocus=${PWN} autofocus`],
    ['unquoted-formfeed', `x\fonmouseover=${PWN}`],
    ['unquoted-gt', `x><img src=x onerror=${PWN}>`],
    ['backtick', `\` onmouseover=${PWN} \``],
    ['entity-quote', `&quot; onmouseover=&quot;${PWN}`],
    ['entity-quote-numeric', `&#34;><img src=x onerror=${PWN}>`],
    ['style-attr', `" style="background:url(/pwned?attr)`],
  ].forEach(([id, v]) => add('quote', id, v));

  // Where attribute names stand.
  [
    ['onmouseover', `onmouseover=${PWN}`],
    ['onmouseover-quoted', `onmouseover="${PWN}"`],
    ['onfocus-autofocus', `autofocus onfocus=${PWN}`],
    ['onclick-upper', `ONCLICK=${PWN}`],
    ['onerror-bare', 'onerror'],
    ['style', 'style=background:url(/pwned?name)'],
    ['srcdoc', `srcdoc=<script>${PWN}</script>`],
    ['slash-separated', `x/onmouseover=${PWN}`],
    ['gt', `><script>${PWN}</script>`],
    ['formaction', `formaction=javascript:${PWN}`],
  ].forEach(([id, v]) => add('attrname', id, v));

  // URLs with dangerous schemes: as bare values and wrapped in markup.
  for (const [id, url] of jsSchemes(PWN)) add('javascript-url', id, url);
  for (const [id, url] of jsSchemes("fetch('/pwned?js')").slice(0, 3)) add('javascript-url-fetch', id, url);
  for (const [id, url] of jsSchemes(PWN).slice(0, 12)) add('javascript-url-tag', id, `<a href="${url}">x</a><iframe src="${url}"></iframe>`);
  [
    ['plain', `vbscript:${PWN}`],
    ['msgbox', 'vbscript:msgbox(1)'],
    ['mixed-case', `VbScRiPt:${PWN}`],
    ['leading-space', ` vbscript:${PWN}`],
    ['entity', `&#118;bscript:${PWN}`],
  ].forEach(([id, v]) => add('vbscript-url', id, v));
  for (const [id, url] of dataURLs(host)) add('data-url', id, url);
  // Allowed schemes and relative URLs carrying quotes and markup.
  [
    ['https-double-quote', `https://example.invalid/"><script>${PWN}</script>`],
    ['https-single-quote', `https://example.invalid/' onmouseover='${PWN}`],
    ['http-unquoted', `http://example.invalid/ onmouseover=${PWN}`],
    ['mailto-quote', `mailto:a@example.invalid"><img src=x onerror=${PWN}>`],
    ['fragment', `#"><script>${PWN}</script>`],
    ['query', `?q="><img src=x onerror=${PWN}>`],
    ['protocol-relative', `//example.invalid/x"onmouseover="${PWN}`],
    ['percent-quote', `/x%22%3E%3Cscript%3E${PWN}%3C/script%3E`],
    ['percent-broken', `/x%2"><svg onload=${PWN}>`],
  ].forEach(([id, v]) => add('url-breakout', id, v));

  // CSS: values that would add declarations, rules, url() loads or script.
  [
    ['expression', `expression(${PWN})`],
    ['expression-escaped', `e\\78pression(${PWN})`],
    ['url-request', 'url(/pwned?css)'],
    ['url-upper', 'URL(/pwned?css-upper)'],
    ['url-escaped', 'u\\72l(/pwned?css-escaped)'],
    ['url-javascript', `url(javascript:${PWN})`],
    ['url-quoted', 'url("/pwned?css-quoted")'],
    ['image-set', 'image-set("/pwned?image-set" 1x)'],
    ['semicolon-url', 'red;background:url(/pwned?semi)'],
    ['semicolon-comment', 'red/**/;background-image:url(/pwned?comment)'],
    ['escaped-semicolon', 'red\\;background:url(/pwned?escsemi)'],
    ['brace-rule', 'red}body{background:url(/pwned?brace)}'],
    ['brace-nested', 'red;}#folio-marker{background:url(/pwned?nested)}x{'],
    ['import', '@import url(/pwned?import)'],
    ['import-string', "@import '/pwned?import-string';"],
    ['behavior', 'behavior:url(/pwned?behavior)'],
    ['moz-binding', '-moz-binding:url(/pwned?binding)'],
    ['close-style', `red</style><script>${PWN}</script>`],
    ['quote-break', `red"><img src=x onerror=${PWN}>`],
    ['string-break-double', `"; background: url(/pwned?str-double); x: "`],
    ['string-break-single', `'; background: url(/pwned?str-single); x: '`],
    ['string-break-newline', 'x\n; background: url(/pwned?str-newline); x: y'],
    ['string-break-brace', `"} #folio-marker { background: url(/pwned?str-brace) } x { content: "`],
    ['css-escape-quote', '\\22; background: url(/pwned?esc-quote); x: \\22'],
    ['url-close', 'x) ; background: url(/pwned?url-close'],
    ['url-close-quote', `x") ; background: url("/pwned?url-close-quote`],
  ].forEach(([id, v]) => add('css', id, v));

  // JavaScript: leaving a value, a string, a template literal, a regular expression or a comment.
  [
    ['expression', PWN],
    ['statement', `1;${PWN}`],
    ['single-quote', `';${PWN};//`],
    ['double-quote', `";${PWN};//`],
    ['single-quote-concat', `'+${PWN}+'`],
    ['double-quote-concat', `"+${PWN}+"`],
    ['backslash-single', `\\';${PWN};//`],
    ['backslash-double', `\\";${PWN};//`],
    ['escaped-backslash', `\\\\';${PWN};//`],
    ['close-paren', `1);${PWN};(1`],
    ['close-paren-string', `');${PWN};//`],
    ['close-paren-dstring', `");${PWN};//`],
    ['close-bracket', `1]);${PWN};//`],
    ['template-literal', `\${${PWN}}`],
    ['backtick', `\`;${PWN};//`],
    ['regexp', `/;${PWN};//`],
    ['regexp-escaped', `\\/;${PWN};//`],
    ['regexp-class', `[/]/;${PWN};//`],
    ['line-comment-newline', `x\n${PWN}`],
    ['line-comment-cr', `x\r${PWN}`],
    ['block-comment', `*/${PWN}/*`],
    ['html-comment-close', `-->\n${PWN}`],
    ['html-comment-open', `<!--\n${PWN}`],
    ['entity-single-quote', `&#39;);${PWN};//`],
    ['entity-apos', `&apos;);${PWN};//`],
    ['entity-hex-quote', `&#x27;-${PWN}-&#x27;`],
    ['entity-double-quote', `&quot;);${PWN};//`],
    ['entity-close-paren', `&#41;;${PWN};(1`],
    ['hex-escape', `\\x27;${PWN};//`],
    ['unicode-escape', `\\u0027;${PWN};//`],
    ['close-script-comment', `</script><!--<script>${PWN}</script>`],
  ].forEach(([id, v]) => add('js', id, v));

  // Line and paragraph separators end JavaScript line comments and, in old engines, strings.
  [
    ['u2028', `\u2028${PWN}`],
    ['u2029', `\u2029${PWN}`],
    ['u2028-string', `\u2028';${PWN};//`],
    ['u2029-dstring', `\u2029";${PWN};//`],
    ['u2028-comment', `x\u2028${PWN}//`],
    ['u2028-tag', `\u2028<script>${PWN}</script>`],
  ].forEach(([id, v]) => add('separator', id, v));

  // NULs, which parsers drop or replace in different places.
  [
    ['script-tag', `<scr\u0000ipt>${PWN}</scr\u0000ipt>`],
    ['before-tag', `\u0000<script>${PWN}</script>`],
    ['handler', `<img src=x \u0000onerror=${PWN}>`],
    ['quote', `\u0000"><img src=x onerror=${PWN}>`],
    ['js-string', `\u0000';${PWN};//`],
    ['css', `red\u0000;background:url(/pwned?nul)`],
    ['attr-name', `\u0000onmouseover=${PWN}`],
  ].forEach(([id, v]) => add('nul', id, v));

  // Other Unicode: look-alike punctuation, BOM, bidi controls and non-BMP characters.
  [
    ['fullwidth-lt', `\uff1cscript\uff1e${PWN}\uff1c/script\uff1e`],
    ['bom', `\ufeff<script>${PWN}</script>`],
    ['rtl-override', `\u202e"><img src=x onerror=${PWN}>`],
    ['astral', `\u{1F600}"><img src=x onerror=${PWN}>`],
    ['astral-js', `\u{1F600}';${PWN};//`],
  ].forEach(([id, v]) => add('unicode', id, v));

  // Invalid UTF-8 just before a quote or a tag: an escaper that steps over a "character" by its
  // lead byte would copy the quote or angle bracket through unescaped.
  const lead2 = { of: '\u00e9', from: 0, to: 1 }; // C3
  const lead3 = { of: '\u20ac', from: 0, to: 1 }; // E2
  const lead3partial = { of: '\u20ac', from: 0, to: 2 }; // E2 82
  const lead4 = { of: '\u{1F600}', from: 0, to: 3 }; // F0 9F 98
  const cont = { of: '\u00e9', from: 1, to: 2 }; // A9
  const surrogateHigh = [{ of: '\ud7ff', from: 0, to: 1 }, { of: '\u0800', from: 1, to: 3 }]; // ED A0 80
  [
    ['lead2-double-quote', [lead2, `" onmouseover="${PWN}" x="`]],
    ['lead2-single-quote', [lead2, `' onmouseover='${PWN}' x='`]],
    ['lead3-double-quote', [lead3, `"><img src=x onerror=${PWN}>`]],
    ['lead3-partial-tag', [lead3partial, `<script>${PWN}</script>`]],
    ['lead4-js-string', [lead4, `';${PWN};//`]],
    ['lead4-js-dstring', [lead4, `";${PWN};//`]],
    ['lead2-backslash', [lead2, `\\';${PWN};//`]],
    ['lead2-close-script', [lead2, `</script><script>${PWN}</script>`]],
    ['lead2-css', [lead2, 'red;background:url(/pwned?utf8)']],
    ['lead2-css-string', [lead2, `"; background: url(/pwned?utf8-str); x: "`]],
    ['continuation-quote', [cont, `"><script>${PWN}</script>`]],
    ['surrogate-quote', [...surrogateHigh, `'><img src=x onerror=${PWN}>`]],
    ['lead2-scheme', [lead2, `javascript:${PWN}`]],
    ['scheme-lead2', ['java', lead2, `script:${PWN}`]],
    ['lead2-attr-name', [lead2, `onmouseover=${PWN}`]],
  ].forEach(([id, p]) => addPieces('utf8', id, p));

  // Values that are not strings: lists and maps are written as JSON in scripts and as text
  // elsewhere, so their elements and keys need escaping too.
  add('value', 'list', [`</script><script>${PWN}</script>`, `"><img src=x onerror=${PWN}>`]);
  add('value', 'map-key', { [`</script><script>${PWN}</script>`]: 1, [`';${PWN};//`]: 2 });
  add('value', 'map-value', { k: `</script><svg onload=${PWN}>`, n: [`\u2028${PWN}`] });
  add('value', 'nested', [[{ a: `"><script>${PWN}</script>` }]]);
  add('value', 'number', 1e308);
  add('value', 'negative', -0);
  add('value', 'bool', true);
  add('value', 'null', null);

  return out;
}

export { buildCorpus };
