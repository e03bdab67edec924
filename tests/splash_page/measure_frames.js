// Runs in the harness page once every frame has loaded: reads structure,
// styles and positions of the splash page in each frame as the engine laid
// them out, and leaves the findings as JSON in a hidden element for the
// test to read from the dumped DOM.
'use strict';

(() => {
  const config = JSON.parse(document.getElementById('harness-config').textContent);

  const box = (el) => {
    const r = el.getBoundingClientRect();
    return { left: r.left, top: r.top, right: r.right, bottom: r.bottom, width: r.width, height: r.height };
  };

  const pixels = (value) => parseFloat(value);

  function describe(el) {
    const attrs = {};
    for (const attr of el.attributes) {
      // "crossorigin" and "crossorigin=anonymous" mean the same.
      attrs[attr.name] = attr.name === 'crossorigin' ? el.crossOrigin : attr.value;
    }
    const text = el.localName === 'style'
      ? ''
      : [...el.childNodes]
        .filter((node) => node.nodeType === Node.TEXT_NODE)
        .map((node) => node.textContent)
        .join(' ')
        .replace(/\s+/g, ' ')
        .trim();
    return { tag: el.localName, attrs, text, children: [...el.children].map(describe) };
  }

  // The six numbers of the 2-D matrix a CSS transform value computes to.
  function matrixOf(win, doc, transform) {
    const probe = doc.createElement('div');
    probe.style.transform = transform || 'none';
    doc.body.append(probe);
    const m = new win.DOMMatrix(win.getComputedStyle(probe).transform);
    probe.remove();
    return [m.a, m.b, m.c, m.d, m.e, m.f];
  }

  function textLines(el) {
    const range = el.ownerDocument.createRange();
    let lines = 0;
    for (const node of el.childNodes) {
      if (node.nodeType === Node.TEXT_NODE && node.textContent.trim() !== '') {
        range.selectNodeContents(node);
        lines += range.getClientRects().length;
      }
    }
    return lines;
  }

  function transitions(win, el) {
    const style = win.getComputedStyle(el);
    return {
      property: style.transitionProperty,
      duration: style.transitionDuration,
      timing: style.transitionTimingFunction,
    };
  }

  function animations(win, doc) {
    const card = doc.querySelector('.card');
    return doc.getAnimations().map((animation) => ({
      on_card: animation.effect.target === card,
      duration: animation.effect.getTiming().duration,
      fill: animation.effect.getTiming().fill,
      iterations: animation.effect.getTiming().iterations,
      keyframes: animation.effect.getKeyframes().map((frame) => ({
        offset: frame.computedOffset,
        easing: frame.easing,
        opacity: frame.opacity === undefined ? null : Number(frame.opacity),
        transform: matrixOf(win, doc, frame.transform),
      })),
    }));
  }

  function layout(win, doc) {
    const q = (selector) => doc.querySelector(selector);
    const style = (el) => win.getComputedStyle(el);
    const card = q('.card');
    const copy = q('.copy');
    const logo = q('.logo');
    const heading = q('h1');
    const notice = q('.vpn-notice');
    const body = style(doc.body);
    return {
      viewport: { width: win.innerWidth, height: win.innerHeight },
      body_padding: {
        top: pixels(body.paddingTop), right: pixels(body.paddingRight),
        bottom: pixels(body.paddingBottom), left: pixels(body.paddingLeft),
      },
      card: box(card),
      card_padding: {
        top: pixels(style(card).paddingTop), right: pixels(style(card).paddingRight),
        bottom: pixels(style(card).paddingBottom), left: pixels(style(card).paddingLeft),
      },
      card_radius: pixels(style(card).borderTopLeftRadius),
      card_opacity: Number(style(card).opacity),
      card_transform: matrixOf(win, doc, style(card).transform),
      logo: box(logo),
      logo_natural: { width: logo.naturalWidth, height: logo.naturalHeight, complete: logo.complete },
      copy_margin: { top: pixels(style(copy).marginTop), bottom: pixels(style(copy).marginBottom) },
      heading: box(heading),
      heading_font_size: pixels(style(heading).fontSize),
      button: box(q('.cta')),
      notice: box(notice),
      notice_text_lines: textLines(notice),
      notice_scroll_height: notice.scrollHeight,
    };
  }

  function probe(win, doc, item) {
    const el = doc.querySelector(item.selector);
    if (!el) return null;
    return win.getComputedStyle(el, item.pseudo || null).getPropertyValue(item.property).trim();
  }

  function findRule(doc, selector) {
    let index = 0;
    for (const sheet of doc.styleSheets) {
      let rules;
      try {
        rules = sheet.cssRules;
      } catch {
        continue;  // the font service's sheet, when it loaded at all
      }
      for (const rule of rules) {
        if (rule.selectorText === selector) return { rule, index };
        index += 1;
      }
    }
    return null;
  }

  // What an element looks like in an interaction state: a copy of the
  // element the state applies to, given that state rule's declarations.
  function stateProbe(win, doc, item) {
    const found = findRule(doc, item.selector);
    if (!found) return { index: -1, value: null };
    const plain = item.selector.replace(/:(hover|active|focus-visible)/, '');
    const original = doc.querySelector(plain);
    if (!original) return { index: found.index, value: null };
    const copy = original.cloneNode(false);
    copy.style.cssText = found.rule.style.cssText;
    original.parentNode.append(copy);
    const value = win.getComputedStyle(copy).getPropertyValue(item.property).trim();
    copy.remove();
    return { index: found.index, value };
  }

  function svgDocument(doc) {
    const root = doc.documentElement;
    return {
      content_type: doc.contentType,
      root: root.localName,
      view_box: root.getAttribute('viewBox'),
      fill: root.getAttribute('fill'),
      paths: [...root.querySelectorAll('path')].map((path) => ({
        fill: path.getAttribute('fill'),
        d_length: (path.getAttribute('d') || '').length,
      })),
      other_shapes: root.querySelectorAll('circle, rect, ellipse, polygon, polyline, line, text, image, use').length,
    };
  }

  function measureFrame(frame, spec) {
    const win = frame.contentWindow;
    const doc = frame.contentDocument;
    if (spec.kind === 'svg') return svgDocument(doc);
    const result = {
      content_type: doc.contentType,
      title: doc.title,
      lang: doc.documentElement.lang,
      character_set: doc.characterSet,
      scripts: doc.scripts.length,
    };
    if (spec.kind !== 'page') return result;
    result.head = describe(doc.head);
    result.body = describe(doc.body);
    result.animations_at_load = animations(win, doc);
    doc.getAnimations().forEach((animation) => animation.finish());
    result.layout = layout(win, doc);
    result.button_transition = transitions(win, doc.querySelector('.cta'));
    result.arrow_transition = transitions(win, doc.querySelector('.cta svg'));
    if (spec.probes) {
      result.probes = config.probes.map((item) => probe(win, doc, item));
      result.states = config.states.map((item) => stateProbe(win, doc, item));
    }
    return result;
  }

  window.addEventListener('load', () => {
    const report = { frames: {} };
    try {
      for (const spec of config.frames) {
        report.frames[spec.id] = measureFrame(document.getElementById(spec.id), spec);
      }
    } catch (error) {
      report.error = `${error}\n${error.stack}`;
    }
    const out = document.createElement('pre');
    out.id = 'harness-report';
    out.hidden = true;
    out.textContent = encodeURIComponent(JSON.stringify(report));
    document.body.append(out);
  });
})();
