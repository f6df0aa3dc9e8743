// The page's line to the engine in the browser face: a WebSocket to the page's own origin,
// reopened whenever it drops. The load that spent the run's one-time key carries the pass
// that lets the socket in; the page keeps it in sessionStorage, which the browser keeps
// apart for each origin (scheme, host and port) and each tab, and offers it as a
// subprotocol, a header that goes only where the page itself connects.

const firstRetryMs = 250;
const longestRetryMs = 4000;
const passKey = 'zelk.pagePass';
const pageProtocol = 'zelk';
const passPrefix = 'zelk-pass.';

// The address's query without a key: the engine needs the rest (e.g. "autostarted"), never a
// key.
export function queryWithoutKey(search) {
  const parts = search.replace(/^\?/, '').split('&').filter((part) => {
    if (part === '') return false;
    const name = part.split('=')[0];
    try {
      return decodeURIComponent(name.replace(/\+/g, ' ')) !== 'k';
    } catch {
      return true;
    }
  });
  return parts.length ? `?${parts.join('&')}` : '';
}

// The pass from the page itself on the load that spent a key, else from this tab's earlier
// loads; null when there is none. The spent key leaves the address, so that a reload asks
// for the page and not for the key again.
export function takePass() {
  let pass = null;
  const given = document.querySelector('meta[name="zelk-pass"]');
  if (given) {
    pass = given.content;
    given.remove();
    try {
      sessionStorage.setItem(passKey, pass);
    } catch {
      // Without storage the pass lasts as long as this load.
    }
  } else {
    try {
      pass = sessionStorage.getItem(passKey);
    } catch {
      pass = null;
    }
  }
  const query = queryWithoutKey(location.search);
  if (query !== location.search) {
    history.replaceState(history.state, '', `${location.pathname}${query}${location.hash}`);
  }
  // Anything else would make the socket's constructor throw, and end the retries with it.
  return /^[0-9a-f]{1,64}$/.test(pass ?? '') ? pass : null;
}

export function openSocketLink({ onOpen, onMessage, onStateChange }) {
  const scheme = location.protocol === 'https:' ? 'wss:' : 'ws:';
  const url = `${scheme}//${location.host}/ws`;
  const pass = takePass();
  const protocols = pass ? [pageProtocol, passPrefix + pass] : [pageProtocol];
  let socket = null;
  let retryMs = firstRetryMs;
  let closedForGood = false;

  function connect() {
    socket = new WebSocket(url, protocols);
    socket.addEventListener('open', () => {
      retryMs = firstRetryMs;
      onStateChange?.('up');
      onOpen();
    });
    socket.addEventListener('message', (event) => {
      let message;
      try {
        message = JSON.parse(event.data);
      } catch {
        return;
      }
      if (message && typeof message === 'object') onMessage(message);
    });
    socket.addEventListener('close', () => {
      socket = null;
      if (closedForGood) return;
      onStateChange?.('down');
      setTimeout(connect, retryMs);
      retryMs = Math.min(retryMs * 2, longestRetryMs);
    });
  }

  connect();
  return {
    // Messages sent while the line is down are dropped: what they answered is stale.
    send(message) {
      if (socket && socket.readyState === WebSocket.OPEN) socket.send(JSON.stringify(message));
    },
    close() {
      closedForGood = true;
      socket?.close();
    },
  };
}
