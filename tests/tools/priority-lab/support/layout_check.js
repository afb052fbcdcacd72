// SPDX-License-Identifier: MIT
// Loaded beside the lab's page by the harness page_test writes: measures,
// in the browser, the pages (iframes of class "page", each as wide as the
// screen it stands for) and the figures (iframes of class "figure") it
// holds, and writes what it found into the element "verdict" for
// --dump-dom to carry out. A finding is one word, percent-encoded:
//   wide:WIDTH:TAG.CLASS:RIGHT    an element reaching past the page's width
//                                 (one inside a box that scrolls of its own
//                                 is that box's to hold)
//   scrolls:WIDTH:PX              the page itself scrolls sideways
//   small:WIDTH:NAME:PX           a figure's smallest text as drawn, < 8 px
//   link:WIDTH:TARGET             a link or image that is no file beside it
//   anchor:WIDTH:ID               a link to a section the page lacks
//   outside:NAME:TEXT:EDGES       a text of a figure outside its view box
//   shape-outside:NAME:TAG:EDGES  a mark of a figure outside it
//   empty:NAME                    a figure without a view box or any text
(function () {
  "use strict";
  var kLeast = 8;  // pixels: the smallest text a figure may show
  var findings = [];
  var counts = {pages: 0, figures: 0, texts: 0, shapes: 0, elements: 0,
                links: 0, images: 0};
  function find(words) {
    findings.push(encodeURIComponent(words.join(":")));
  }
  function nameOf(url) {
    return decodeURIComponent(url.split("/").pop());
  }

  // An element's box (getBBox) in its figure's own units, through every
  // transform between it and the root: [left, top, right, bottom], or null
  // for an element with nothing drawn.
  function Extent(element, toRoot) {
    var b = element.getBBox();
    if (b.width === 0 && b.height === 0) return null;
    var m = element.getCTM();
    if (toRoot && m) m = toRoot.multiply(m);
    var xs = [], ys = [];
    [[b.x, b.y], [b.x + b.width, b.y], [b.x, b.y + b.height],
     [b.x + b.width, b.y + b.height]].forEach(function (p) {
      xs.push(m ? m.a * p[0] + m.c * p[1] + m.e : p[0]);
      ys.push(m ? m.b * p[0] + m.d * p[1] + m.f : p[1]);
    });
    return [Math.min.apply(null, xs), Math.min.apply(null, ys),
            Math.max.apply(null, xs), Math.max.apply(null, ys)];
  }

  // Each figure's view box and its smallest text, by its address.
  var figures = {};
  function measureFigure(frame) {
    var name = nameOf(frame.src);
    var doc = frame.contentDocument;
    var svg = doc && doc.documentElement;
    if (!svg || svg.localName !== "svg" || !svg.viewBox ||
        !svg.viewBox.baseVal || svg.viewBox.baseVal.width === 0) {
      find(["empty", name]);
      return;
    }
    ++counts.figures;
    var box = svg.viewBox.baseVal;
    var toRoot = svg.getCTM() ? svg.getCTM().inverse() : null;
    var texts = svg.getElementsByTagName("text");
    var smallest = Infinity;
    for (var i = 0; i < texts.length; ++i) {
      var text = texts[i];
      ++counts.texts;
      var edges = Extent(text, toRoot);
      if (edges && (edges[0] < box.x - 0.5 || edges[1] < box.y - 0.5 ||
          edges[2] > box.x + box.width + 0.5 ||
          edges[3] > box.y + box.height + 0.5)) {
        find(["outside", name, text.textContent.slice(0, 40),
              edges.map(Math.round).join(",")]);
      }
      var size = parseFloat(frame.contentWindow.getComputedStyle(text)
                                .fontSize);
      if (size > 0 && size < smallest) smallest = size;
    }
    if (texts.length === 0) find(["empty", name]);
    // Every mark too: a dot, bar or line is no more cut off than a word.
    var shapes = svg.querySelectorAll("circle, ellipse, line, path, polygon, " +
                                      "polyline, rect");
    for (var i = 0; i < shapes.length; ++i) {
      var shape = shapes[i];
      ++counts.shapes;
      // The background, as wide as the figure by its per cent.
      if (shape.getAttribute("width") === "100%") continue;
      var edges = Extent(shape, toRoot);
      if (edges && (edges[0] < box.x - 1 || edges[1] < box.y - 1 ||
          edges[2] > box.x + box.width + 1 ||
          edges[3] > box.y + box.height + 1)) {
        find(["shape-outside", name, shape.localName,
              edges.map(Math.round).join(",")]);
      }
    }
    figures[frame.src] = {width: box.width, smallest: smallest};
  }

  // Whether a file beside the page answers at its address.
  function exists(url) {
    try {
      var request = new XMLHttpRequest();
      request.open("GET", url, false);
      request.send();
      return request.status === 0 || request.status === 200;
    } catch (e) {
      return false;
    }
  }

  function scrollsOfItsOwn(element, window) {
    for (var up = element.parentElement; up; up = up.parentElement) {
      var overflow = window.getComputedStyle(up).overflowX;
      if (overflow === "auto" || overflow === "scroll") return up;
    }
    return null;
  }

  function measurePage(frame) {
    ++counts.pages;
    var doc = frame.contentDocument;
    var window = frame.contentWindow;
    var width = doc.documentElement.clientWidth;
    var screen = frame.getAttribute("data-width");
    // Everything folded is opened first: a reader may open it.
    var folded = doc.getElementsByTagName("details");
    for (var i = 0; i < folded.length; ++i) folded[i].open = true;
    var base = frame.src.slice(0, frame.src.lastIndexOf("/") + 1);
    var all = doc.body.getElementsByTagName("*");
    for (var i = 0; i < all.length; ++i) {
      var element = all[i];
      ++counts.elements;
      var holder = scrollsOfItsOwn(element, window);
      var measured = holder || element;
      var r = measured.getBoundingClientRect();
      if (r.width > 0 && (r.right > width + 0.5 || r.left < -0.5)) {
        find(["wide", screen, measured.localName + "." +
              (measured.className || ""), Math.round(r.right)]);
      }
    }
    if (doc.documentElement.scrollWidth > width) {
      find(["scrolls", screen, doc.documentElement.scrollWidth]);
    }
    var links = doc.querySelectorAll("a[href], img[src]");
    for (var i = 0; i < links.length; ++i) {
      var raw = links[i].getAttribute(links[i].localName === "a" ? "href"
                                                                   : "src");
      ++counts.links;
      if (raw.charAt(0) === "#") {
        if (!doc.getElementById(raw.slice(1))) {
          find(["anchor", screen, raw]);
        }
        continue;
      }
      var url = links[i].localName === "a" ? links[i].href : links[i].src;
      // A file of the folder: beside the page or under it, and there.
      if (url.indexOf(base) !== 0 || url.slice(base.length).indexOf("..") >= 0 ||
          !exists(url)) {
        find(["link", screen, raw]);
      }
    }
    var images = doc.images;
    for (var i = 0; i < images.length; ++i) {
      var image = images[i];
      var shown = image.getBoundingClientRect();
      if (shown.width === 0) continue;  // not on this screen
      ++counts.images;
      var figure = figures[image.src];
      if (!figure) {
        find(["unmeasured", screen, nameOf(image.src)]);
        continue;
      }
      var drawn = figure.smallest * image.clientWidth / figure.width;
      if (drawn < kLeast) {
        find(["small", screen, nameOf(image.src), drawn.toFixed(1)]);
      }
    }
  }

  window.addEventListener("load", function () {
    var verdict = document.getElementById("verdict");
    try {
      var frames = document.getElementsByTagName("iframe");
      for (var i = 0; i < frames.length; ++i) {
        if (frames[i].className === "figure") measureFigure(frames[i]);
      }
      for (var i = 0; i < frames.length; ++i) {
        if (frames[i].className === "page") measurePage(frames[i]);
      }
      verdict.textContent = "verdict pages=" + counts.pages + " figures=" +
          counts.figures + " texts=" + counts.texts + " shapes=" +
          counts.shapes + " elements=" +
          counts.elements + " links=" + counts.links + " images=" +
          counts.images + " findings=" + findings.length + " " +
          findings.join(" ") + " end";
    } catch (e) {
      verdict.textContent = "verdict failed " + encodeURIComponent(e) + " end";
    }
  });
})();
