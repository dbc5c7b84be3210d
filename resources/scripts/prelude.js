// Evaluated before every page's own scripts. It gives the page:
//  - DOMParser (also the global domParser) whose parseFromString reads
//    "text/xml" and "application/xml" into a self-contained XML document;
//    other types give undefined. Malformed XML gives a document whose root
//    is a "parsererror" element carrying the reason, as browsers do.
//  - querySelector and querySelectorAll on HTMLElement.prototype and on the
//    parsed XML documents and elements: comma-separated selectors, each a
//    chain of compound parts (tag, #id, .class, [attr], [attr="value"])
//    joined by blanks (descendant) or ">" (child). Results are concatenated
//    in selector order.
//  - document.implementation, when the document has none, whose
//    createDocument throws.
(function (global) {
  'use strict';

  // ---- Selectors -------------------------------------------------------

  function SelectorError(text) {
    return new DOMException('\'' + text + '\' is not a valid selector', 'SyntaxError', 12);
  }

  // One compound part: {tag, id, classes[], attrs[{name, value}]}.
  function parseCompound(text, whole) {
    var part = { tag: null, id: null, classes: [], attrs: [] };
    var i = 0;
    var name = /^[A-Za-z_*][\w\-:]*|^\*/;
    var m = name.exec(text);
    if (m) {
      part.tag = m[0] === '*' ? null : m[0].toLowerCase();
      i = m[0].length;
    }
    while (i < text.length) {
      var c = text.charAt(i);
      var rest = text.substring(i + 1);
      if (c === '#' || c === '.') {
        m = /^[\w\-]+/.exec(rest);
        if (!m) throw SelectorError(whole);
        if (c === '#') part.id = m[0]; else part.classes.push(m[0]);
        i += 1 + m[0].length;
      } else if (c === '[') {
        m = /^\s*([\w\-:]+)\s*(?:=\s*(?:"([^"]*)"|'([^']*)'|([^\]\s]*))\s*)?\]/.exec(rest);
        if (!m) throw SelectorError(whole);
        var value = m[2] !== undefined ? m[2] : (m[3] !== undefined ? m[3] : m[4]);
        part.attrs.push({ name: m[1], value: value });
        i += 1 + m[0].length;
      } else {
        throw SelectorError(whole);
      }
    }
    if (text.length === 0) throw SelectorError(whole);
    return part;
  }

  // A selector list into chains: [[part, combinator, part, ...], ...].
  function parseSelector(selector) {
    var whole = String(selector);
    var chains = [];
    var groups = splitOutsideBrackets(whole, ',');
    for (var g = 0; g < groups.length; g++) {
      var text = groups[g].replace(/\s*>\s*/g, ' > ').replace(/^\s+|\s+$/g, '');
      if (text.length === 0) throw SelectorError(whole);
      var tokens = splitOutsideBrackets(text, ' ').filter(function (t) { return t.length > 0; });
      var chain = [];
      var expectPart = true;
      for (var t = 0; t < tokens.length; t++) {
        if (tokens[t] === '>') {
          if (expectPart) throw SelectorError(whole);
          chain.push('>');
          expectPart = true;
        } else {
          if (!expectPart) chain.push(' ');
          chain.push(parseCompound(tokens[t], whole));
          expectPart = false;
        }
      }
      if (expectPart) throw SelectorError(whole);
      chains.push(chain);
    }
    return chains;
  }

  function splitOutsideBrackets(text, separator) {
    var parts = [];
    var depth = 0;
    var quote = null;
    var start = 0;
    for (var i = 0; i < text.length; i++) {
      var c = text.charAt(i);
      if (quote) {
        if (c === quote) quote = null;
      } else if (c === '"' || c === '\'') {
        quote = c;
      } else if (c === '[') {
        depth++;
      } else if (c === ']') {
        depth--;
      } else if (c === separator && depth === 0) {
        parts.push(text.substring(start, i));
        start = i + 1;
      }
    }
    parts.push(text.substring(start));
    return parts;
  }

  function isElement(node) {
    return node !== null && node !== undefined && (node.nodeType === 1 || (node.nodeType === undefined && !!node.tagName));
  }

  function tagOf(element) {
    return String(element.tagName || element.nodeName || '').toLowerCase();
  }

  function attributeOf(element, name) {
    if (typeof element.getAttribute !== 'function') return null;
    var value = element.getAttribute(name);
    return value === undefined ? null : value;
  }

  function childElements(node) {
    var list = node.childNodes || node.children || [];
    var out = [];
    for (var i = 0; i < list.length; i++) if (isElement(list[i])) out.push(list[i]);
    return out;
  }

  function matchesPart(element, part) {
    if (part.tag !== null && tagOf(element) !== part.tag) return false;
    if (part.id !== null && attributeOf(element, 'id') !== part.id) return false;
    if (part.classes.length > 0) {
      var names = String(attributeOf(element, 'class') || '').split(/\s+/);
      for (var c = 0; c < part.classes.length; c++) if (names.indexOf(part.classes[c]) < 0) return false;
    }
    for (var a = 0; a < part.attrs.length; a++) {
      var value = attributeOf(element, part.attrs[a].name);
      if (value === null) return false;
      if (part.attrs[a].value !== undefined && String(value) !== part.attrs[a].value) return false;
    }
    return true;
  }

  // Whether element matches chain read from its end at index.
  function matchesChain(element, chain, index) {
    if (!matchesPart(element, chain[index])) return false;
    if (index === 0) return true;
    var combinator = chain[index - 1];
    var parent = element.parentNode;
    if (combinator === '>') return isElement(parent) && matchesChain(parent, chain, index - 2);
    for (; isElement(parent); parent = parent.parentNode) {
      if (matchesChain(parent, chain, index - 2)) return true;
    }
    return false;
  }

  function descendants(root, out) {
    var children = childElements(root);
    for (var i = 0; i < children.length; i++) {
      out.push(children[i]);
      descendants(children[i], out);
    }
    return out;
  }

  function querySelectorAll(root, selector) {
    var chains = parseSelector(selector);
    var all = descendants(root, []);
    var result = [];
    for (var c = 0; c < chains.length; c++) {
      for (var i = 0; i < all.length; i++) {
        if (matchesChain(all[i], chains[c], chains[c].length - 1)) result.push(all[i]);
      }
    }
    result.item = function (index) { return this[index] || null; };
    return result;
  }

  function querySelector(root, selector) {
    var found = querySelectorAll(root, selector);
    return found.length > 0 ? found[0] : null;
  }

  // ---- The XML object model ---------------------------------------------

  function DOMException(message, name, code) {
    this.message = message;
    this.name = name;
    this.code = code;
  }
  DOMException.prototype = Object.create(Error.prototype);
  DOMException.prototype.constructor = DOMException;
  DOMException.prototype.toString = function () { return this.name + ': ' + this.message; };
  DOMException.INDEX_SIZE_ERR = 1;
  DOMException.HIERARCHY_REQUEST_ERR = 3;
  DOMException.WRONG_DOCUMENT_ERR = 4;
  DOMException.INVALID_CHARACTER_ERR = 5;
  DOMException.NOT_FOUND_ERR = 8;
  DOMException.NOT_SUPPORTED_ERR = 9;
  DOMException.SYNTAX_ERR = 12;

  function NodeList() { this.length = 0; }
  NodeList.prototype.item = function (index) { return index >= 0 && index < this.length ? this[index] : null; };
  NodeList.prototype._push = function (node) { this[this.length++] = node; };
  NodeList.prototype._remove = function (index) {
    for (var i = index; i < this.length - 1; i++) this[i] = this[i + 1];
    delete this[--this.length];
  };
  NodeList.prototype._indexOf = function (node) {
    for (var i = 0; i < this.length; i++) if (this[i] === node) return i;
    return -1;
  };

  function NamedNodeMap() { this.length = 0; }
  NamedNodeMap.prototype.item = NodeList.prototype.item;
  NamedNodeMap.prototype.getNamedItem = function (name) {
    for (var i = 0; i < this.length; i++) if (this[i].name === name) return this[i];
    return null;
  };
  NamedNodeMap.prototype.setNamedItem = function (attr) {
    for (var i = 0; i < this.length; i++) {
      if (this[i].name === attr.name) {
        var old = this[i];
        this[i] = attr;
        return old;
      }
    }
    this[this.length++] = attr;
    return null;
  };
  NamedNodeMap.prototype.removeNamedItem = function (name) {
    for (var i = 0; i < this.length; i++) {
      if (this[i].name === name) {
        var old = this[i];
        NodeList.prototype._remove.call(this, i);
        return old;
      }
    }
    throw new DOMException('No attribute named ' + name, 'NotFoundError', 8);
  };

  function XNode() {}
  XNode.ELEMENT_NODE = 1;
  XNode.ATTRIBUTE_NODE = 2;
  XNode.TEXT_NODE = 3;
  XNode.CDATA_SECTION_NODE = 4;
  XNode.PROCESSING_INSTRUCTION_NODE = 7;
  XNode.COMMENT_NODE = 8;
  XNode.DOCUMENT_NODE = 9;
  XNode.DOCUMENT_TYPE_NODE = 10;
  XNode.DOCUMENT_FRAGMENT_NODE = 11;

  function initNode(node, type, name, value, owner) {
    node.nodeType = type;
    node.nodeName = name;
    node.nodeValue = value;
    node.ownerDocument = owner;
    node.parentNode = null;
    node.childNodes = new NodeList();
    return node;
  }

  Object.defineProperties(XNode.prototype, {
    firstChild: { get: function () { return this.childNodes.item(0); } },
    lastChild: { get: function () { return this.childNodes.item(this.childNodes.length - 1); } },
    nextSibling: { get: function () { return sibling(this, 1); } },
    previousSibling: { get: function () { return sibling(this, -1); } },
    textContent: {
      get: function () {
        if (this.nodeType === 3 || this.nodeType === 4 || this.nodeType === 8 || this.nodeType === 7) return this.nodeValue;
        var text = '';
        for (var i = 0; i < this.childNodes.length; i++) {
          var child = this.childNodes[i];
          if (child.nodeType !== 8 && child.nodeType !== 7) text += child.textContent;
        }
        return text;
      },
      set: function (value) {
        if (this.nodeType === 3 || this.nodeType === 4 || this.nodeType === 8) {
          this.nodeValue = String(value);
          return;
        }
        while (this.childNodes.length > 0) this.removeChild(this.childNodes[0]);
        if (String(value).length > 0) this.appendChild(this.ownerDocument.createTextNode(String(value)));
      }
    }
  });

  function sibling(node, step) {
    if (!node.parentNode) return null;
    var list = node.parentNode.childNodes;
    return list.item(list._indexOf(node) + step);
  }

  XNode.prototype.hasChildNodes = function () { return this.childNodes.length > 0; };
  XNode.prototype.appendChild = function (child) { return this.insertBefore(child, null); };
  XNode.prototype.insertBefore = function (child, reference) {
    if (!child || typeof child.nodeType !== 'number') throw new DOMException('Not a node', 'HierarchyRequestError', 3);
    for (var up = this; up; up = up.parentNode) {
      if (up === child) throw new DOMException('A node cannot contain itself', 'HierarchyRequestError', 3);
    }
    if (child.nodeType === 11) {
      while (child.childNodes.length > 0) this.insertBefore(child.childNodes[0], reference);
      return child;
    }
    if (child.parentNode) child.parentNode.removeChild(child);
    var list = this.childNodes;
    var index = reference ? list._indexOf(reference) : list.length;
    if (index < 0) throw new DOMException('The reference is not a child', 'NotFoundError', 8);
    for (var i = list.length; i > index; i--) list[i] = list[i - 1];
    list[index] = child;
    list.length++;
    child.parentNode = this;
    return child;
  };
  XNode.prototype.removeChild = function (child) {
    var index = this.childNodes._indexOf(child);
    if (index < 0) throw new DOMException('Not a child of this node', 'NotFoundError', 8);
    this.childNodes._remove(index);
    child.parentNode = null;
    return child;
  };
  XNode.prototype.replaceChild = function (child, old) {
    this.insertBefore(child, old);
    return this.removeChild(old);
  };
  XNode.prototype.cloneNode = function (deep) {
    var copy = Object.create(Object.getPrototypeOf(this));
    initNode(copy, this.nodeType, this.nodeName, this.nodeValue, this.ownerDocument);
    for (var key in this) {
      if (Object.prototype.hasOwnProperty.call(this, key) &&
          ['parentNode', 'childNodes', 'attributes', 'nodeType', 'nodeName', 'nodeValue', 'ownerDocument'].indexOf(key) < 0) {
        copy[key] = this[key];
      }
    }
    if (this.attributes) {
      copy.attributes = new NamedNodeMap();
      for (var a = 0; a < this.attributes.length; a++) copy.attributes.setNamedItem(this.attributes[a].cloneNode(false));
    }
    if (deep) for (var i = 0; i < this.childNodes.length; i++) copy.appendChild(this.childNodes[i].cloneNode(true));
    return copy;
  };
  XNode.prototype.getElementsByTagName = function (name) {
    var result = new NodeList();
    (function walk(node) {
      for (var i = 0; i < node.childNodes.length; i++) {
        var child = node.childNodes[i];
        if (child.nodeType === 1) {
          if (name === '*' || child.nodeName === name) result._push(child);
          walk(child);
        }
      }
    })(this);
    return result;
  };
  XNode.prototype.querySelectorAll = function (selector) { return querySelectorAll(this, selector); };
  XNode.prototype.querySelector = function (selector) { return querySelector(this, selector); };

  function XElement() {}
  XElement.prototype = Object.create(XNode.prototype);
  Object.defineProperty(XElement.prototype, 'tagName', { get: function () { return this.nodeName; } });
  Object.defineProperty(XElement.prototype, 'children', {
    get: function () {
      var list = new NodeList();
      for (var i = 0; i < this.childNodes.length; i++) if (this.childNodes[i].nodeType === 1) list._push(this.childNodes[i]);
      return list;
    }
  });
  XElement.prototype.getAttribute = function (name) {
    var attr = this.attributes.getNamedItem(name);
    return attr ? attr.value : null;
  };
  XElement.prototype.setAttribute = function (name, value) {
    var attr = this.ownerDocument.createAttribute(name);
    attr.value = String(value);
    attr.ownerElement = this;
    this.attributes.setNamedItem(attr);
  };
  XElement.prototype.hasAttribute = function (name) { return this.attributes.getNamedItem(name) !== null; };
  XElement.prototype.removeAttribute = function (name) {
    if (this.hasAttribute(name)) this.attributes.removeNamedItem(name);
  };
  XElement.prototype.getAttributeNode = function (name) { return this.attributes.getNamedItem(name); };

  function XAttr() {}
  XAttr.prototype = Object.create(XNode.prototype);
  Object.defineProperty(XAttr.prototype, 'value', {
    get: function () { return this.nodeValue; },
    set: function (value) { this.nodeValue = String(value); }
  });
  Object.defineProperty(XAttr.prototype, 'name', { get: function () { return this.nodeName; } });

  function XCharacterData() {}
  XCharacterData.prototype = Object.create(XNode.prototype);
  Object.defineProperty(XCharacterData.prototype, 'data', {
    get: function () { return this.nodeValue; },
    set: function (value) { this.nodeValue = String(value); }
  });
  Object.defineProperty(XCharacterData.prototype, 'length', { get: function () { return this.nodeValue.length; } });

  function XText() {}
  XText.prototype = Object.create(XCharacterData.prototype);
  function XCDATASection() {}
  XCDATASection.prototype = Object.create(XText.prototype);
  function XComment() {}
  XComment.prototype = Object.create(XCharacterData.prototype);
  function XProcessingInstruction() {}
  XProcessingInstruction.prototype = Object.create(XNode.prototype);
  Object.defineProperty(XProcessingInstruction.prototype, 'target', { get: function () { return this.nodeName; } });
  Object.defineProperty(XProcessingInstruction.prototype, 'data', { get: function () { return this.nodeValue; } });
  function XDocumentType() {}
  XDocumentType.prototype = Object.create(XNode.prototype);
  Object.defineProperty(XDocumentType.prototype, 'name', { get: function () { return this.nodeName; } });
  function XDocumentFragment() {}
  XDocumentFragment.prototype = Object.create(XNode.prototype);

  function XDocument() {
    initNode(this, 9, '#document', null, null);
    this.doctype = null;
  }
  XDocument.prototype = Object.create(XNode.prototype);
  Object.defineProperty(XDocument.prototype, 'documentElement', {
    get: function () {
      for (var i = 0; i < this.childNodes.length; i++) if (this.childNodes[i].nodeType === 1) return this.childNodes[i];
      return null;
    }
  });
  XDocument.prototype.createElement = function (name) {
    var element = initNode(new XElement(), 1, String(name), null, this);
    element.attributes = new NamedNodeMap();
    return element;
  };
  XDocument.prototype.createAttribute = function (name) {
    var attr = initNode(new XAttr(), 2, String(name), '', this);
    attr.ownerElement = null;
    return attr;
  };
  XDocument.prototype.createTextNode = function (text) { return initNode(new XText(), 3, '#text', String(text), this); };
  XDocument.prototype.createCDATASection = function (text) {
    return initNode(new XCDATASection(), 4, '#cdata-section', String(text), this);
  };
  XDocument.prototype.createComment = function (text) { return initNode(new XComment(), 8, '#comment', String(text), this); };
  XDocument.prototype.createProcessingInstruction = function (target, data) {
    return initNode(new XProcessingInstruction(), 7, String(target), String(data), this);
  };
  XDocument.prototype.createDocumentFragment = function () {
    return initNode(new XDocumentFragment(), 11, '#document-fragment', null, this);
  };
  XDocument.prototype.getElementById = function (id) {
    var all = this.getElementsByTagName('*');
    for (var i = 0; i < all.length; i++) if (all[i].getAttribute('id') === id) return all[i];
    return null;
  };

  // ---- The XML reader ---------------------------------------------------
  // A small SAX-style reader: it reports start tags, end tags, text, CDATA,
  // comments, processing instructions and the document type to a handler,
  // and throws a message for markup that is not well formed.

  var NAMED_ENTITIES = { lt: '<', gt: '>', amp: '&', quot: '"', apos: '\'' };

  function decodeEntities(text, position) {
    return text.replace(/&([^;&\s]*);?/g, function (whole, name) {
      if (whole.charAt(whole.length - 1) !== ';') throw 'Unterminated entity reference near offset ' + position;
      if (name.charAt(0) === '#') {
        var code = name.charAt(1) === 'x' || name.charAt(1) === 'X' ? parseInt(name.substring(2), 16) : parseInt(name.substring(1), 10);
        if (isNaN(code) || code < 0 || code > 0x10FFFF) throw 'Invalid character reference &' + name + ';';
        return String.fromCodePoint(code);
      }
      if (!Object.prototype.hasOwnProperty.call(NAMED_ENTITIES, name)) throw 'Undefined entity &' + name + ';';
      return NAMED_ENTITIES[name];
    });
  }

  function saxParse(text, handler) {
    var i = 0;
    var n = text.length;
    var open = [];
    var rootSeen = false;
    var namePattern = /^[A-Za-z_:][\w.\-:]*/;
    function fail(message) { throw message + ' (offset ' + i + ')'; }
    function until(end, what) {
      var at = text.indexOf(end, i);
      if (at < 0) fail(what + ' is not closed');
      var body = text.substring(i, at);
      i = at + end.length;
      return body;
    }
    while (i < n) {
      var lt = text.indexOf('<', i);
      if (lt < 0) lt = n;
      if (lt > i) {
        var chunk = text.substring(i, lt);
        if (open.length === 0) {
          if (/\S/.test(chunk)) fail('Text outside the root element');
        } else {
          handler.text(decodeEntities(chunk, i));
        }
        i = lt;
        continue;
      }
      if (text.startsWith('<!--', i)) {
        i += 4;
        handler.comment(until('-->', 'A comment'));
      } else if (text.startsWith('<![CDATA[', i)) {
        if (open.length === 0) fail('A CDATA section outside the root element');
        i += 9;
        handler.cdata(until(']]>', 'A CDATA section'));
      } else if (text.startsWith('<?', i)) {
        i += 2;
        var pi = until('?>', 'A processing instruction');
        var target = /^\S+/.exec(pi);
        if (!target) fail('A processing instruction has no target');
        if (target[0].toLowerCase() !== 'xml') handler.processingInstruction(target[0], pi.substring(target[0].length).replace(/^\s+/, ''));
      } else if (text.startsWith('<!DOCTYPE', i) || text.startsWith('<!doctype', i)) {
        if (rootSeen) fail('A document type after the root element');
        i += 9;
        var depth = 0;
        var start = i;
        for (; i < n; i++) {
          var d = text.charAt(i);
          if (d === '[') depth++;
          else if (d === ']') depth--;
          else if (d === '>' && depth <= 0) break;
        }
        if (i >= n) fail('The document type is not closed');
        var doctypeName = /^\s*([^\s\[>]+)/.exec(text.substring(start, i));
        handler.doctype(doctypeName ? doctypeName[1] : '');
        i++;
      } else if (text.startsWith('</', i)) {
        i += 2;
        var endName = namePattern.exec(text.substring(i));
        if (!endName) fail('An end tag without a name');
        i += endName[0].length;
        while (i < n && /\s/.test(text.charAt(i))) i++;
        if (text.charAt(i) !== '>') fail('An end tag is not closed');
        i++;
        var expected = open.pop();
        if (expected !== endName[0]) fail('The end tag </' + endName[0] + '> does not close <' + expected + '>');
        handler.endElement(endName[0]);
      } else {
        i++;
        var startName = namePattern.exec(text.substring(i));
        if (!startName) fail('A \'<\' that starts no markup');
        if (open.length === 0 && rootSeen) fail('A second root element');
        i += startName[0].length;
        var attributes = [];
        var seen = {};
        for (;;) {
          var blank = /^\s*/.exec(text.substring(i))[0].length;
          i += blank;
          if (i >= n) fail('A start tag is not closed');
          if (text.startsWith('/>', i) || text.charAt(i) === '>') break;
          if (blank === 0) fail('Attributes must be separated by blanks');
          var attrName = namePattern.exec(text.substring(i));
          if (!attrName) fail('A malformed attribute');
          i += attrName[0].length;
          var eq = /^\s*=\s*/.exec(text.substring(i));
          if (!eq) fail('The attribute ' + attrName[0] + ' has no value');
          i += eq[0].length;
          var quote = text.charAt(i);
          if (quote !== '"' && quote !== '\'') fail('The value of ' + attrName[0] + ' is not quoted');
          var close = text.indexOf(quote, i + 1);
          if (close < 0) fail('The value of ' + attrName[0] + ' is not closed');
          var raw = text.substring(i + 1, close);
          if (raw.indexOf('<') >= 0) fail('A \'<\' inside the value of ' + attrName[0]);
          if (seen[attrName[0]]) fail('The attribute ' + attrName[0] + ' is repeated');
          seen[attrName[0]] = true;
          attributes.push({ name: attrName[0], value: decodeEntities(raw, i) });
          i = close + 1;
        }
        rootSeen = true;
        var empty = text.startsWith('/>', i);
        i += empty ? 2 : 1;
        handler.startElement(startName[0], attributes);
        if (empty) handler.endElement(startName[0]);
        else open.push(startName[0]);
      }
    }
    if (open.length > 0) fail('The element <' + open[open.length - 1] + '> is not closed');
    if (!rootSeen) fail('There is no root element');
  }

  function parseXML(text) {
    var document = new XDocument();
    var current = document;
    saxParse(String(text), {
      startElement: function (name, attributes) {
        var element = document.createElement(name);
        for (var a = 0; a < attributes.length; a++) element.setAttribute(attributes[a].name, attributes[a].value);
        current.appendChild(element);
        current = element;
      },
      endElement: function () { current = current.parentNode; },
      text: function (value) { current.appendChild(document.createTextNode(value)); },
      cdata: function (value) { current.appendChild(document.createCDATASection(value)); },
      comment: function (value) { current.appendChild(document.createComment(value)); },
      processingInstruction: function (target, data) {
        current.appendChild(document.createProcessingInstruction(target, data));
      },
      doctype: function (name) {
        var type = initNode(new XDocumentType(), 10, name, null, document);
        document.doctype = type;
        document.appendChild(type);
      }
    });
    return document;
  }

  function DOMParser() {
    if (!(this instanceof DOMParser)) throw new TypeError('DOMParser must be called with new');
  }
  DOMParser.prototype.parseFromString = function (text, type) {
    if (type !== 'text/xml' && type !== 'application/xml') return undefined;
    try {
      return parseXML(text);
    } catch (message) {
      if (typeof message !== 'string') throw message;
      var failed = new XDocument();
      var error = failed.createElement('parsererror');
      error.appendChild(failed.createTextNode(message));
      failed.appendChild(error);
      return failed;
    }
  };

  global.DOMParser = DOMParser;
  global.domParser = DOMParser;
  if (typeof global.DOMException === 'undefined') global.DOMException = DOMException;

  // ---- The page's document and elements ---------------------------------

  // The engine's class constructors answer typeof with 'object'.
  if (global.HTMLElement && global.HTMLElement.prototype) {
    global.HTMLElement.prototype.querySelectorAll = function (selector) { return querySelectorAll(this, selector); };
    global.HTMLElement.prototype.querySelector = function (selector) { return querySelector(this, selector); };
  }
  if (typeof global.document === 'object' && global.document !== null && !global.document.implementation) {
    global.document.implementation = {
      createDocument: function () {
        throw new DOMException('createDocument is not supported', 'NotSupportedError', 9);
      }
    };
  }
})(this);
