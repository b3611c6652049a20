import { createRoot } from 'react-dom/client';
import './index.css';
import { App } from './frame/App';
import { ErrorBoundary, installWindowErrorHooks } from './frame/ErrorBoundary';

installWindowErrorHooks();

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <ErrorBoundary>
      <App />
    </ErrorBoundary>,
  );
}
